// What a reply means: the first one sets the task up (length, local file, ranges, event 3); a later one must be
// the range that was asked for, of the same file.
#include <algorithm>

#include "platform/download/Transfer.h"

namespace mj::dl {
namespace {

// The first reply's identity: a strong ETag, else Last-Modified (a weak ETag cannot guard a range).
std::string ValidatorOf(const Transfer& x) {
    if (!x.etag.empty() && x.etag.rfind("W/", 0) != 0) return x.etag;
    return x.lastModified;
}
// A Location, absolute or relative, resolved against the address it came from; empty when unusable.
std::string Resolve(const std::string& base, const std::string& location) {
    if (location.empty()) return {};
    CURLU* u = curl_url();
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
    // A name is taken by a file there, or by another task's (or an earlier run's) unfinished one.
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

// Header end of the first request's accepted reply: the length, the file, the pieces, event 3.
bool LearnLength(Transfer& x, std::int64_t total) {
    Task& t = x.conn.task;
    if (total < 0) {
        x.why = "服务器没有给出文件大小";
        x.reason = EndReason::NoLength;
        t.Log(x.conn.number, "无法获得文件大小", kLogError);
        return false;
    }
    if (t.Ending()) {
        x.intentionalStop = true;
        return false;
    }
    if (t.restarts == 0 && !ChooseFileName(t, total)) {
        x.why = "本地文件名不可用";
        x.reason = EndReason::LocalFile;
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
    std::string name, why;
    {
        // A stop may be reading all of this for its resume data; it must see none of it or all of it.
        std::lock_guard lock(t.mutex);
        if (t.stopping) {
            x.intentionalStop = true;
            return false;
        }
        why = t.file.Create(t.fileName, total);
        if (why.empty()) {
            t.total = total;
            t.pieces = pieces;
            t.validator = ValidatorOf(x);
            t.allowed = static_cast<int>(n);
            name = t.fileName;
        }
    }
    if (!why.empty()) {
        t.Log(x.conn.number, "无法创建本地文件 " + name + kPartSuffix + ": " + why, kLogError);
        x.why = "无法创建本地文件";
        x.reason = EndReason::LocalFile;
        return false;
    }
    if (t.stopping) {
        x.intentionalStop = true;
        return false;
    }
    x.piece = x.conn.piece = pieces[0];
    if (t.announcedTotal != total) {
        t.announcedTotal = total;
        t.Event(kEventTotalLength, t.handle, static_cast<std::intptr_t>(total),
                reinterpret_cast<std::intptr_t>(name.c_str()));
    }
    // Further connections start from the driving loop, never from inside a libcurl callback.
    t.startPending = n > 1;
    return true;
}

void FileChanged(Transfer& x, const std::string& why) {
    Task& t = x.conn.task;
    x.outcome = Attempt::Changed;
    x.why = why;
    x.reason = EndReason::Changed;
    t.changed = true;
    t.WakeAll();
}

}  // namespace

bool AcceptResponse(Transfer& x) {
    Task& t = x.conn.task;
    if (x.ftp) {
        if (x.first) {
            if (!LearnLength(x, ContentLength(x))) {
                if (!x.intentionalStop) x.outcome = Attempt::GiveUp;
                return false;
            }
            x.streamPos = 0;
        } else {
            if (!x.piece) return false;
            x.streamPos = x.piece->pos.load();  // REST put the data's start there
        }
        MarkAccepted(x);
        return true;
    }
    curl_easy_getinfo(x.easy, CURLINFO_RESPONSE_CODE, &x.status);
    const std::string status = std::to_string(x.status);
    if (x.status == 301 || x.status == 302) {
        x.redirect = Resolve(x.url, x.location);
        x.outcome = x.redirect.empty() ? Attempt::GiveUp : Attempt::Redirect;
        x.why = "重定向缺少目标地址";
        x.reason = EndReason::Refused;
        return false;
    }
    if (x.status == 503 || x.status == 429) {
        // Busy or limited, for now: wait and ask again.
        x.outcome = Attempt::Refused;
        x.retryAfterMs = RetryAfterMs(x.retryAfter, kRetryAfterCapMs).value_or(-1);
        x.why = "服务器暂时拒绝连接 (状态 " + status + ")";
        return false;
    }
    if (x.status != 200 && x.status != 206) {
        x.outcome = Attempt::GiveUp;
        x.why = "服务器返回状态 " + status;
        x.reason = x.status == 404 || x.status == 410 ? EndReason::NotFound : EndReason::Refused;
        return false;
    }
    ContentRange cr;
    bool hasRange = false;
    if (x.status == 206)
        if (const auto parsed = ParseContentRange(x.contentRange)) {
            cr = *parsed;
            hasRange = true;
        }
    const ContentRange* range = hasRange ? &cr : nullptr;
    if (x.first) {
        // A range to an unranged request counts only from the file's first byte, with the file's length.
        if (x.status == 206 && (!range || range->start != 0 || range->total < 0)) {
            x.outcome = Attempt::GiveUp;
            x.why = "服务器返回的范围不符";
            x.reason = EndReason::Refused;
            return false;
        }
        if (!LearnLength(x, range ? range->total : ContentLength(x))) {
            if (!x.intentionalStop) x.outcome = Attempt::GiveUp;
            return false;
        }
        x.streamPos = 0;
        MarkAccepted(x);
        return true;
    }
    if (!x.piece) {
        x.outcome = Attempt::GiveUp;
        return false;
    }
    const std::int64_t want = x.piece->pos.load();
    if (x.status == 206) {
        if (range && range->total >= 0 && range->total != t.total.load()) {
            FileChanged(x, "服务器上的文件大小已改变");
            return false;
        }
        if (!range || range->start != want) {
            x.outcome = Attempt::Retry;
            x.why = "服务器返回的范围不符";
            return false;
        }
        x.streamPos = want;
        MarkAccepted(x);
        return true;
    }
    // A 200 to a ranged request carries the whole file: another one, or the same one from a server that
    // ignores ranges.
    std::string validator;
    {
        std::lock_guard lock(t.mutex);
        validator = t.validator;
    }
    const std::int64_t length = ContentLength(x);
    if ((x.sentIfRange && ValidatorOf(x) != validator) || (length >= 0 && length != t.total.load())) {
        FileChanged(x, "服务器上的文件已更改");
        return false;
    }
    if (!t.singleMode && x.conn.number != 0) {
        t.Log(x.conn.number, "服务器不支持分段下载, 改为单连接", kLogInfo);
        t.singleMode = true;
        t.WakeAll();
        x.outcome = Attempt::Finished;
        x.intentionalStop = true;
        return false;
    }
    x.streamPos = 0;
    x.skip = want;
    MarkAccepted(x);
    return true;
}

}  // namespace mj::dl
