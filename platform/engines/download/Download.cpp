// The download library's tasks: one thread per task, which also runs the first connection and delivers every
// callback; the operations the program calls; the end of a task, which puts a complete file in place.
#include "platform/engines/download/Download.h"
#include "platform/engines/download/System.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/engines/download/Task.h"

namespace mj::dl {

std::atomic<std::int64_t> g_totalSpeed{0};

namespace {

using std::chrono::milliseconds;

std::mutex g_settingsMutex;
LibrarySettings g_settings;

// Whether libcurl is there and set up; it is opened at the first download. Asked at every task: libcurl
// counts its initialisations, and a library that was missing may be there by now.
bool GlobalInit() {
    return curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

std::string Text(const char* s) {
    return s ? s : "";
}

// The registry from handle words to tasks; queries copy the pointer and never wait for a connection.
// Never destroyed: a task thread may still be leaving the registry while the process exits.
std::mutex& g_tasksMutex = *new std::mutex;
std::map<std::intptr_t, std::shared_ptr<Task>>& g_tasks = *new std::map<std::intptr_t, std::shared_ptr<Task>>;
std::atomic<std::intptr_t> g_nextHandle{1};

std::shared_ptr<Task> Lookup(Download* d) {
    if (!d) return nullptr;
    const std::intptr_t h = d->handle.load();
    if (!h) return nullptr;
    std::lock_guard lock(g_tasksMutex);
    auto it = g_tasks.find(h);
    return it == g_tasks.end() ? nullptr : it->second;
}

// Waits for every connection of the task, delivering their log lines on this thread meanwhile.
void WaitForConnections(Task& t) {
    for (;;) {
        t.DrainLogs();
        std::unique_lock lock(t.mutex);
        if (t.alive == 0 && t.logs.empty()) break;
        t.wake.wait_for(lock, milliseconds(50));
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(t.mutex);
        threads.swap(t.threads);
    }
    for (auto& th : threads) th.join();
}

bool Unfinished(Task& t) {
    std::lock_guard lock(t.mutex);
    for (const PiecePtr& pc : t.pieces)
        if (!pc->Done()) return true;
    return false;
}

// The file changed on the server: everything of the old one goes, and the task starts again from its length.
void Restart(Task& t) {
    PartFile old;
    {
        std::lock_guard lock(t.mutex);
        ++t.restarts;
        t.pieces.clear();
        old = std::move(t.file);
        t.partName.clear();
        t.total = -1;
        t.validators = {};
        t.accepted = 0;
        t.busy = 0;
        t.hasEndReason = false;
        t.endWhy.clear();
    }
    old.Discard();
    t.changed = false;
    t.singleMode = false;
    t.done = 0;
    t.Log(0, "服务器上的文件已更改, 从头重新下载", kLogError);
}

// Runs the connections until the file is complete or nothing more can be done.
void RunConnections(Task& t) {
    for (;;) {
        Connection first(t, 0);
        first.onTaskThread = true;
        ++t.alive;
        RunConnection(first, true);
        WaitForConnections(t);
        // Ranges left because the server ignores Range: one connection walks the rest.
        if (t.singleMode && !t.Ending() && Unfinished(t)) {
            Connection walker(t, 0);
            walker.walker = walker.onTaskThread = true;
            ++t.alive;
            RunConnection(walker, false);
            WaitForConnections(t);
        }
        if (!t.changed || t.stopping) return;
        if (t.restarts == 0) {
            Restart(t);
            continue;
        }
        t.SetEnd(EndReason::Changed, "下载过程中服务器上的文件再次更改");
        return;
    }
}

void RunTask(std::shared_ptr<Task> t) {
    t->Log(0, "开始下载 " + Redacted(t->url), kLogInfo);
    if (GlobalInit()) {
        RunConnections(*t);
    } else {
        t->Log(0, kNoLibraryText, kLogError);
        t->SetEnd(EndReason::NoLibrary, kNoLibraryText);
    }
    std::int64_t written = t->Written();
    const std::int64_t total = t->total.load();
    bool complete = false, replace = false;
    std::string commitFailed;
    PartFile file;
    {
        std::lock_guard lock(t->mutex);
        complete = total >= 0 && written == total && !t->changed && t->file.IsOpen();
        replace = t->replaceExisting;
        file = std::move(t->file);
    }
    // Flushed and renamed without the task's lock; an unfinished one is closed and stays: it is the resume
    // data's file.
    if (complete)
        commitFailed = file.Commit(replace);
    else
        file.Close();
    if (!commitFailed.empty()) {
        t->Log(0, "无法把文件改为最终名称: " + commitFailed, kLogError);
        t->SetEnd(EndReason::LocalFile, "无法把文件改为最终名称");
        complete = false;
        written = 0;  // nothing stands under the final name
    }
    if (complete) {
        t->Log(0, "下载完成", kLogSuccess);
    } else {
        EndReason reason = EndReason::Other;
        std::string why = "任务未完成";
        {
            std::lock_guard lock(t->mutex);
            if (t->stopping) {
                reason = EndReason::Stopped;
                why = "任务被停止";
            } else if (t->hasEndReason) {
                reason = t->endReason;
                why = t->endWhy;
            }
        }
        t->Log(0, "任务提前结束: " + why, kLogError);
        t->Event(kEventEndReason, t->handle, static_cast<std::intptr_t>(reason), 0);
    }
    t->DrainLogs();
    t->Event(kEventTaskEnded, t->handle, static_cast<std::intptr_t>(written), 0);
    std::lock_guard lock(g_tasksMutex);
    if (t->owner) {
        std::intptr_t expected = t->handle;
        t->owner->handle.compare_exchange_strong(expected, 0);
        t->owner = nullptr;
    }
    g_tasks.erase(t->handle);
    std::lock_guard done(t->mutex);
    t->finished = true;
    t->wake.notify_all();
}

// Under the task's mutex.
std::vector<unsigned char> ResumeData(const Task& t) {
    std::vector<unsigned char> out;
    auto putU64 = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto putText = [&](const std::string& s) {
        putU64(s.size());
        for (char c : s) out.push_back(static_cast<unsigned char>(c));
    };
    for (char c : std::string_view("MJRS")) out.push_back(static_cast<unsigned char>(c));
    putU64(2);  // format version
    putText(t.url);
    putText(t.partName);
    putText(t.validators.Primary());
    putU64(static_cast<std::uint64_t>(t.total.load()));
    std::vector<PiecePtr> pieces = t.pieces;
    std::sort(pieces.begin(), pieces.end(), [](const PiecePtr& a, const PiecePtr& b) { return a->start < b->start; });
    putU64(pieces.size());
    for (const PiecePtr& pc : pieces) {
        putU64(static_cast<std::uint64_t>(pc->start));
        putU64(static_cast<std::uint64_t>(pc->end.load()));
        putU64(static_cast<std::uint64_t>(pc->pos.load()));
    }
    return out;
}

}  // namespace

std::optional<std::string> ResumePartFile(const std::vector<unsigned char>& resume) {
    // What ResumeData wrote: "MJRS", the version (8 bytes), then texts as an 8-byte length and their bytes.
    std::size_t at = 12;
    auto text = [&]() -> std::optional<std::string> {
        if (resume.size() < at + 8) return std::nullopt;
        std::uint64_t n = 0;
        for (int i = 0; i < 8; ++i) n |= std::uint64_t{resume[at + i]} << (8 * i);
        at += 8;
        if (n > resume.size() - at) return std::nullopt;
        std::string s(resume.begin() + static_cast<std::ptrdiff_t>(at),
                      resume.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return s;
    };
    if (resume.size() < 12 || std::memcmp(resume.data(), "MJRS", 4) != 0 || !text()) return std::nullopt;
    std::optional<std::string> part = text();
    if (part && part->empty()) return std::nullopt;
    return part;
}

namespace {

bool Stop(Download* d, std::vector<unsigned char>* resume) {
    std::shared_ptr<Task> t = Lookup(d);
    if (!t) return false;
    t->stopping = true;
    t->WakeAll();
    const auto deadline = Clock::now() + milliseconds(std::max(0, t->p.StopWait));
    while (t->alive > 0 && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
    if (resume) {
        std::lock_guard lock(t->mutex);
        *resume = ResumeData(*t);
    }
    {
        std::lock_guard lock(g_tasksMutex);
        t->owner = nullptr;
        std::intptr_t expected = t->handle;
        d->handle.compare_exchange_strong(expected, 0);
    }
    // Returns once the task has ended and told so: no callback comes after this. A callback that stops its own
    // task cannot wait for itself.
    if (std::this_thread::get_id() != t->thread.load()) {
        std::unique_lock lock(t->mutex);
        t->wake.wait(lock, [&] { return t->finished; });
    }
    return true;
}

}  // namespace

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    const std::tm tm = LocalTime(now);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void Task::Log(int connection, std::string message, int level) {
    std::string when = NowText();  // when it happened, not when the task thread gets round to it
    std::lock_guard lock(mutex);
    logs.push_back({connection, std::move(when), std::move(message), level});
    wake.notify_all();
}

void Task::SetEnd(EndReason reason, const std::string& why) {
    std::lock_guard lock(mutex);
    if (hasEndReason) return;
    hasEndReason = true;
    endReason = reason;
    endWhy = why;
}

void Task::DrainLogs() {
    std::deque<LogLine> out;
    {
        std::lock_guard lock(mutex);
        out.swap(logs);
    }
    if (!p.LogCallback) return;
    for (const auto& l : out)
        p.LogCallback(l.connection, reinterpret_cast<std::intptr_t>(l.when.c_str()),
                      reinterpret_cast<std::intptr_t>(l.message.c_str()), l.level, handle);
}

std::intptr_t Task::Event(std::intptr_t e, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4) {
    DrainLogs();
    return p.EventCallback ? p.EventCallback(e, a2, a3, a4, handle) : 0;
}

void Task::WakeAll() {
    std::lock_guard lock(mutex);
    for (void* m : wakers) curl_multi_wakeup(static_cast<CURLM*>(m));
    wake.notify_all();
}

std::int64_t Task::Written() {
    std::lock_guard lock(mutex);
    std::int64_t sum = 0;
    for (const PiecePtr& pc : pieces) sum += pc->pos.load() - pc->start;
    return sum;
}

int Task::Share() const {
    const int n = std::max(1, busy.load());
    return p.SpeedLimit > 0 ? std::max(1, p.SpeedLimit / n) : 0;
}

bool AddTask(Download* d, const TaskParam* p) {
    if (!d || !p || d->handle.load() != 0) return false;
    if (p->Flags & kFlagUpload) return false;  // the program never uploads
    const std::string given = Text(p->Url);
    const std::optional<Address> address = ParseAddress(given);
    if (!address) return false;
    auto t = std::make_shared<Task>();
    t->p = *p;
    t->p.Flags |= kFlagDownload;
    // A space or a byte of 0x80 and up is sent as a browser sends it; the local name is the one given.
    t->url = EncodeForRequest(given);
    // The address's own user information is the login; else the record's, and anonymous when it has none.
    if (const std::optional<UserInfo> info = UserInfoOf(t->url)) {
        t->userName = info->user;
        t->password = info->password;
    } else {
        t->userName = p->UserName ? p->UserName : "anonymous";
        t->password = Text(p->Password);
    }
    t->proxy = Text(p->ProxyServer);
    t->binaryExtensions = Text(p->BinaryExtensions);
    // Never the user information: the referer goes to every server a redirect names.
    const std::string shown = WithoutUserInfo(t->url);
    t->referer = p->Referer ? std::string(p->Referer) : shown.substr(0, shown.rfind('/'));
    t->fileName = Text(p->LocalPath);
    if (t->fileName.empty() || t->fileName.back() == '/') t->fileName += FileNameOf(*address);
    t->allowed = std::max(1, p->Connections);
    t->p.Url = t->p.LocalPath = t->p.UserName = t->p.Password = nullptr;
    t->p.UploadOption = t->p.BinaryExtensions = t->p.ProxyServer = t->p.Referer = nullptr;
    t->handle = g_nextHandle++;
    t->owner = d;
    {
        std::lock_guard lock(g_tasksMutex);
        g_tasks[t->handle] = t;
    }
    d->handle = t->handle;
    try {
        std::thread th(RunTask, t);
        t->thread = th.get_id();
        th.detach();
    } catch (...) {
        std::lock_guard lock(g_tasksMutex);
        g_tasks.erase(t->handle);
        d->handle = 0;
        return false;
    }
    return true;
}

std::int64_t DoneLength(Download* d) {
    auto t = Lookup(d);
    return t ? t->done.load() : 0;
}

std::int64_t TaskSpeed(Download* d) {
    auto t = Lookup(d);
    return t ? t->speed.exchange(0) : 0;
}

std::int64_t TotalSpeed() {
    return g_totalSpeed.exchange(0);
}

bool StopTask(Download* d, std::vector<unsigned char>& resume, int /*mode*/) {
    resume.clear();
    return Stop(d, &resume);
}

void ReleaseDownload(Download* d) {
    Stop(d, nullptr);
}

void SetLibrarySettings(const LibrarySettings& s) {
    std::lock_guard lock(g_settingsMutex);
    g_settings = s;
}

LibrarySettings GetLibrarySettings() {
    std::lock_guard lock(g_settingsMutex);
    return g_settings;
}

}  // namespace mj::dl
