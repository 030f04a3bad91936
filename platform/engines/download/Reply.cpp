// What a reply means (JudgeHead decides; this applies it), and the task's setup from the first one: length,
// local file, ranges, events 18 and 3.
#include <algorithm>
#include <ctime>

#include "platform/engines/download/Transfer.h"

namespace mj::dl {
namespace {

// A Location, absolute or relative, resolved against the address it came from; empty when unusable.
std::string Resolve(const std::string& base, const std::string& location) {
    if (location.empty()) return {};
    CURLU* u = curl_url();
    if (!u) return {};
    std::string out;
    char* full = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
        out = full;
        curl_free(full);
    }
    curl_url_cleanup(u);
    return out;
}
// The reply's Content-Length (FTP: the SIZE answer); -1 when it gave none.
std::int64_t ContentLength(const Transfer& x) {
    curl_off_t len = -1;
    curl_easy_getinfo(x.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    return len;
}

void MarkAccepted(Transfer& x) {
    Task& t = x.conn.task;
    std::lock_guard lock(t.mutex);
    x.accepted = true;
    ++t.accepted;
    // The server takes this many at once, whatever an earlier refusal suggested.
    t.allowed = std::max(t.allowed, t.accepted);
}
// Picks the local name, asking the caller about an existing entry (a link counts, even a dangling one).
bool ChooseFileName(Task& t, std::int64_t total) {
    std::string name;
    {
        std::lock_guard lock(t.mutex);
        name = t.fileName;
    }
    // A name is taken by a file there, or by another task's unfinished one; an earlier run's leftover, which no
    // task holds, goes first (else every interrupted update would add a name).
    RemoveLeftoverPart(name + kPartSuffix);
    const auto taken = [](const std::string& n) { return EntrySize(n) || EntrySize(n + kPartSuffix); };
    if (!taken(name)) return true;
    const std::optional<std::int64_t> existing = EntrySize(name);
    const std::intptr_t answer = t.Event(kEventFileExists, static_cast<std::intptr_t>(existing.value_or(0)),
                                         static_cast<std::intptr_t>(total), 0);
    if (answer == 1) {
        t.SetEnd(EndReason::LocalFile, "本地文件已存在, 任务放弃");
        return false;
    }
    if (answer == 2) {
        // The caller dealt with the name: the file there is replaced, but an unfinished one is nobody's to take.
        if (EntrySize(name + kPartSuffix)) {
            t.SetEnd(EndReason::LocalFile, "本地文件正被另一个任务写入");
            return false;
        }
        std::lock_guard lock(t.mutex);
        t.replaceExisting = true;
        return true;
    }
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    for (int i = 1; i <= 99; ++i) {
        const std::string candidate = stem + "(" + std::to_string(i) + ")" + ext;
        if (!taken(candidate)) {
            std::lock_guard lock(t.mutex);
            t.fileName = candidate;
            return true;
        }
    }
    t.Log(0, "没有可用的本地文件名", kLogError);
    t.SetEnd(EndReason::LocalFile, "没有可用的本地文件名");
    return false;
}

void FileChanged(Transfer& x, const std::string& why) {
    Task& t = x.conn.task;
    x.End(Ending::Changed, EndReason::Changed, why);
    t.changed = true;
    t.WakeAll();
}

}  // namespace

bool LearnLength(Transfer& x, std::int64_t total) {
    Task& t = x.conn.task;
    if (t.Ending()) {
        x.End(Ending::Stopped, EndReason::Stopped, {});
        return false;
    }
    if (t.restarts == 0 && !ChooseFileName(t, total)) {
        x.End(Ending::Final, EndReason::LocalFile, "本地文件名不可用");
        return false;
    }
    std::int64_t n = std::max<std::int64_t>(1, t.p.Connections);
    if (total < kOnePieceBelow) n = 1;
    n = std::min<std::int64_t>(n, std::max<std::int64_t>(1, total));
    const std::int64_t size = total / n;
    std::vector<PiecePtr> pieces;
    for (std::int64_t i = 0; i < n; ++i) {
        auto pc = std::make_shared<Piece>();
        pc->start = i * size;
        pc->end = i + 1 == n ? total : (i + 1) * size;
        pc->pos = pc->start;
        pieces.push_back(std::move(pc));
    }
    pieces[0]->owner = x.conn.number;
    std::string name;
    {
        std::lock_guard lock(t.mutex);
        name = t.fileName;
    }
    // The file is made without the task's lock (reserving its space may take a while); a stop that comes
    // meanwhile finds no file in the task, and the file goes again.
    PartFile file;
    const std::string why = file.Create(name, total);
    if (!why.empty()) {
        t.Log(x.conn.number, "无法创建本地文件 " + name + kPartSuffix + ": " + why, kLogError);
        x.End(Ending::Final, EndReason::LocalFile, "无法创建本地文件");
        return false;
    }
    bool stopped = false;
    {
        // A stop may be reading all of this for its resume data; it must see none of it or all of it.
        std::lock_guard lock(t.mutex);
        stopped = t.stopping;
        if (!stopped) {
            t.file = std::move(file);
            t.partName = name + kPartSuffix;
            t.total = total;
            t.pieces = pieces;
            t.validators = x.validators;
            t.allowed = static_cast<int>(n);
        }
    }
    if (stopped) {
        file.Discard();
        x.End(Ending::Stopped, EndReason::Stopped, {});
        return false;
    }
    x.piece = x.conn.piece = pieces[0];
    if (t.announcedTotal != total) {
        t.announcedTotal = total;
        t.Event(kEventTotalLength, t.handle, static_cast<std::intptr_t>(total),
                reinterpret_cast<std::intptr_t>(name.c_str()));
    }
    t.startPending = n > 1;
    return true;
}

bool AcceptResponse(Transfer& x) {
    Task& t = x.conn.task;
    ReplyFacts reply;
    reply.ftp = x.ftp;
    reply.first = x.first;
    reply.validators = x.validators;
    reply.length = ContentLength(x);
    if (!x.ftp) {
        curl_easy_getinfo(x.easy, CURLINFO_RESPONSE_CODE, &x.status);
        reply.status = x.status;
        if (x.status == 206) reply.range = ParseContentRange(x.contentRange);
        if (x.status == 301 || x.status == 302) {
            x.redirect = Resolve(x.url, x.location);
            reply.hasRedirectTarget = !x.redirect.empty();
        }
    }
    TaskFacts task;
    {
        std::lock_guard lock(t.mutex);
        task.total = t.total.load();
        task.validators = t.validators;
    }
    task.want = x.piece ? x.piece->pos.load() : 0;
    task.mayWalk = t.singleMode || x.conn.number == 0;
    const HeadVerdict v = JudgeHead(reply, task);
    switch (v.head) {
        case Head::TakeFirst:
            x.setupPending = true;
            x.setupTotal = reply.range ? reply.range->total : reply.length;
            x.streamPos = 0;
            MarkAccepted(x);
            return true;
        case Head::Take:
            if (!x.piece) break;
            x.streamPos = x.ftp ? x.piece->pos.load() : task.want;  // FTP: REST put the data's start there
            if (reply.range) x.replyEnd = reply.range->end + 1;
            MarkAccepted(x);
            return true;
        case Head::TakeSkipping:
            if (!x.piece) break;
            x.streamPos = 0;
            x.skip = task.want;
            MarkAccepted(x);
            return true;
        case Head::IgnoresRanges:
            t.Log(x.conn.number, "服务器不支持分段下载, 改为单连接", kLogInfo);
            t.singleMode = true;
            t.WakeAll();
            x.End(Ending::Stopped, EndReason::Stopped, {});
            return false;
        case Head::Redirect: x.End(Ending::Redirect, EndReason::Other, {}); return false;
        case Head::Busy:
            x.retryAfterMs = RetryAfterMs(x.retryAfter, kRetryAfterCapMs, std::time(nullptr)).value_or(-1);
            x.End(Ending::Busy, v.reason, v.why);
            return false;
        case Head::WrongRange: x.End(Ending::WrongRange, v.reason, v.why); return false;
        case Head::Changed: FileChanged(x, v.why); return false;
        case Head::Final: x.End(Ending::Final, v.reason, v.why); return false;
    }
    x.End(Ending::Final, EndReason::Refused, "没有可写入的范围");
    return false;
}

// An FTP reply line of a later request: its SIZE or MDTM answer must be the task's.
bool FtpSameVersion(Transfer& x) {
    Task& t = x.conn.task;
    if (x.first) return true;
    Validators task;
    {
        std::lock_guard lock(t.mutex);
        task = t.validators;
    }
    if (SameVersion(task, x.validators)) return true;
    FileChanged(x, "服务器上的文件已更改");
    return false;
}

}  // namespace mj::dl
