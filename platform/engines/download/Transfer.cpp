// One request: the header and body callbacks, the request's options and the loop that drives it, with its
// timeouts and pacing.
#include <strings.h>

#include <algorithm>
#include <limits>

#include "platform/engines/download/System.h"
#include "platform/engines/download/Transfer.h"

namespace mj::dl {
namespace {

using std::chrono::milliseconds;

// Every socket the library opens is closed in a child the program starts.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* a) {
    return OpenSocketNoInherit(a->family, a->socktype, a->protocol);
}
std::size_t Abort(Transfer& x) {
    // libcurl may ignore a refusal made while it replays data held by a pause, so the driving loop also
    // watches the flag and removes the handle itself.
    x.abort = true;
    return 0;
}
// An FTP reply line "213 N": the SIZE answer, or (14 digits and more) the MDTM answer.
void ReadFtpReply(Transfer& x, const std::string& line) {
    if (line.size() < 5 || line.compare(0, 4, "213 ") != 0) return;
    const std::string value = line.substr(4);
    if (value.empty() || value.find_first_not_of("0123456789.") != std::string::npos) return;
    (value.size() >= 14 ? x.validators.ftpTime : x.validators.ftpSize) = value;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto& x = *static_cast<Transfer*>(user);
    const std::size_t len = size * n;
    x.anyHeader = true;
    x.lastData = Clock::now();  // a reply line is traffic too (FTP's control connection)
    std::string line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (x.ftp) {
        // SIZE comes before REST and RETR: a file that changed is seen before any byte of it is written.
        ReadFtpReply(x, line);
        if (line.rfind("213 ", 0) == 0 && !FtpSameVersion(x)) return Abort(x);
        return len;
    }
    if (line.rfind("HTTP/", 0) == 0) {
        x.headersDone = false;
        x.location.clear();
        x.validators = {};
        x.contentRange.clear();
        x.retryAfter.clear();
        return len;
    }
    if (auto v = HeaderValue(line, "Location")) x.location = *v;
    // A weak ETag cannot guard a range: it is not kept.
    if (auto v = HeaderValue(line, "ETag"); v && v->rfind("W/", 0) != 0) x.validators.etag = *v;
    if (auto v = HeaderValue(line, "Last-Modified")) x.validators.lastModified = *v;
    if (auto v = HeaderValue(line, "Content-Range")) x.contentRange = *v;
    if (auto v = HeaderValue(line, "Retry-After")) x.retryAfter = *v;
    if (line.empty()) {
        long code = 0;
        curl_easy_getinfo(x.easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 100 && code < 200) return len;  // an interim reply; the real one follows
        x.headersDone = true;
        if (!AcceptResponse(x)) return Abort(x);
    }
    return len;
}

// The range a walker continues into without reconnecting, or none.
PiecePtr NextContiguous(Transfer& x) {
    Task& t = x.conn.task;
    if (!x.conn.walker && !(t.singleMode && x.conn.number == 0)) return nullptr;
    std::lock_guard lock(t.mutex);
    for (const PiecePtr& pc : t.pieces)
        if (!pc->Done() && pc->pos.load() == x.streamPos) {
            pc->owner = x.conn.number;
            x.conn.piece = pc;
            return pc;
        }
    return nullptr;
}

// The connection's range is full, or no longer its own to write: this request is done.
std::size_t Finish(Transfer& x) {
    x.End(Ending::RangeDone, EndReason::Other, {});
    return Abort(x);
}

std::size_t Deliver(Transfer& x, const char* data, std::size_t len);

std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto& x = *static_cast<Transfer*>(user);
    Task& t = x.conn.task;
    const std::size_t len = size * n;
    if (x.abort) return 0;
    if (t.Ending() || (t.singleMode && x.conn.number != 0 && !x.conn.walker)) {
        x.End(Ending::Stopped, EndReason::Stopped, {});
        return Abort(x);
    }
    if (!x.headersDone && x.ftp) {
        x.headersDone = true;
        if (!AcceptResponse(x)) return Abort(x);
    }
    const std::int64_t budget =
        t.p.SpeedLimit > 0 ? std::min<std::int64_t>(t.Share(), kMaxRead) : std::numeric_limits<std::int64_t>::max();
    if (t.p.SpeedLimit > 0 && x.windowBytes > 0 && x.windowBytes + static_cast<std::int64_t>(len) > budget) {
        x.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (x.windowBytes == 0) x.windowStart = Clock::now();
    x.windowBytes += static_cast<std::int64_t>(len);
    // The task is set up from the driving loop, outside this callback; the data waits here meanwhile.
    if (x.setupPending) {
        x.held.append(data, len);
        return len;
    }
    if (!x.piece) {
        // Nothing to write into: a reply that was never taken.
        x.End(Ending::Final, EndReason::Refused, "没有可写入的范围");
        return Abort(x);
    }
    return Deliver(x, data, len);
}

// Writes a reply's bytes into the connection's range.
std::size_t Deliver(Transfer& x, const char* data, std::size_t len) {
    Task& t = x.conn.task;
    x.received += static_cast<std::int64_t>(len);
    x.lastData = Clock::now();
    std::size_t off = 0;
    while (off < len) {
        if (x.skip > 0) {
            const std::size_t s =
                static_cast<std::size_t>(std::min<std::int64_t>(x.skip, static_cast<std::int64_t>(len - off)));
            x.skip -= static_cast<std::int64_t>(s);
            x.streamPos += static_cast<std::int64_t>(s);
            off += s;
            continue;
        }
        Piece& pc = *x.piece;
        std::size_t chunk = 0;
        std::string failed;
        {
            std::lock_guard lock(pc.write);
            // Only the range's owner writes, and only where it stands; anything else is another's business.
            if (x.streamPos != pc.pos.load()) return Finish(x);
            const std::int64_t room = pc.end.load() - x.streamPos;
            if (room > 0) {
                chunk = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(len - off)));
                failed = t.file.WriteAt(data + off, chunk, x.streamPos);
                if (failed.empty()) {
                    x.written += static_cast<std::int64_t>(chunk);
                    x.streamPos += static_cast<std::int64_t>(chunk);
                    pc.pos.store(x.streamPos);
                }
            }
        }
        if (!failed.empty()) {
            // Told only once the range's lock is let go: logging takes the task's, which a split holds first.
            t.Log(x.conn.number, "写入文件失败: " + failed, kLogError);
            t.SetEnd(EndReason::LocalFile, "写入文件失败");
            x.End(Ending::LocalFile, EndReason::LocalFile, "写入文件失败");
            return Abort(x);
        }
        if (chunk == 0) {
            // The range is full: go on only into the next one a walker owns, else end this transfer.
            PiecePtr next = NextContiguous(x);
            if (!next) return Finish(x);
            x.piece = next;
            continue;
        }
        t.done += static_cast<std::int64_t>(chunk);
        t.speed += static_cast<std::int64_t>(chunk);
        g_totalSpeed += static_cast<std::int64_t>(chunk);
        off += chunk;
        if (off == len && pc.Done() && !NextContiguous(x)) return Finish(x);  // exactly filled
    }
    return len;
}

}  // namespace

void Setup(Transfer& x, const std::string& url, std::int64_t from, std::int64_t to) {
    Task& t = x.conn.task;
    CURL* e = x.easy;
    x.url = url;
    // Through an HTTP proxy an ftp:// address is fetched over HTTP: its replies are read as HTTP ones.
    x.ftp = IsFtpAddress(url) && t.proxy.empty();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // only 301 and 302 are followed, by our own loop
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, t.p.ConnectTimeout)));
    const long buffer = t.p.SpeedLimit > 0 ? std::clamp<long>(std::min<long>(t.Share(), kMaxRead), 1024, kMaxRead)
                                           : std::clamp<long>(t.p.BlockSize, 1024, kMaxRead);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, buffer);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,ftp,rtsp");
    if (!t.proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXY, t.proxy.c_str());
    const bool ranged = from > 0 || to >= 0;
    if (IsFtpAddress(url)) {
        curl_easy_setopt(e, CURLOPT_USERNAME, t.userName.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, t.password.c_str());
        curl_easy_setopt(e, CURLOPT_FILETIME, 1L);  // MDTM: with SIZE, what tells a replaced file
        bool text = t.p.FtpTransferType == 2;
        if (t.p.FtpTransferType == 3) {
            const std::optional<Address> a = ParseAddress(url);
            const std::string name = a ? FileNameOf(*a) : std::string();
            const std::size_t dot = name.rfind('.');
            const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
            text = true;
            std::size_t at = 0;
            while (at <= t.binaryExtensions.size()) {
                const std::size_t bar = t.binaryExtensions.find('|', at);
                const std::string item =
                    t.binaryExtensions.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
                if (!ext.empty() && strcasecmp(item.c_str(), ext.c_str()) == 0) text = false;
                if (bar == std::string::npos) break;
                at = bar + 1;
            }
        }
        curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, text ? 1L : 0L);
    } else {
        curl_easy_setopt(e, CURLOPT_REFERER, t.referer.c_str());
        curl_easy_setopt(e, CURLOPT_USERAGENT, "mijutong/1.6");
        std::string validator;
        {
            std::lock_guard lock(t.mutex);
            validator = t.validators.Primary();
        }
        if (ranged && !validator.empty()) {
            // A range of another version of the file must never be mixed into this one.
            x.headers = curl_slist_append(nullptr, ("If-Range: " + validator).c_str());
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, x.headers);
        }
    }
    if (ranged) {
        const std::string range = std::to_string(from) + "-" + (to >= 0 ? std::to_string(to) : std::string());
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
    }
}

// The first reply's setup, run by the driving loop; the body that came meanwhile is written after it.
bool RunSetup(Transfer& x) {
    x.setupPending = false;
    if (!LearnLength(x, x.setupTotal)) return false;
    std::string held;
    held.swap(x.held);
    if (!held.empty()) Deliver(x, held.data(), held.size());
    return !x.abort;
}

// One request on this connection's multi handle; returns when it ends, fails, is stopped or times out.
void Perform(Transfer& x) {
    Task& t = x.conn.task;
    CURLM* m = static_cast<CURLM*>(x.conn.multi);
    auto failed = [&x](CURLMcode mc) {
        x.End(Ending::Final, EndReason::Other, "下载组件出错 (代码 " + std::to_string(static_cast<int>(mc)) + ")");
    };
    if (const CURLMcode mc = curl_multi_add_handle(m, x.easy); mc != CURLM_OK) return failed(mc);
    const auto started = Clock::now();
    const milliseconds receiveTimeout(std::max(1, t.p.ReceiveTimeout));
    x.lastData = started;
    bool connected = false;
    Clock::time_point headerDeadline;
    for (;;) {
        if (t.startPending.exchange(false)) StartFurtherConnections(t);
        if (x.conn.onTaskThread) t.DrainLogs();
        int runningHandles = 0;
        if (const CURLMcode mc = curl_multi_perform(m, &runningHandles); mc != CURLM_OK) {
            failed(mc);
            break;
        }
        if (x.abort) break;
        if (x.setupPending && !RunSetup(x)) break;
        int queued = 0;
        CURLcode result = CURLE_OK;
        bool ended = false;
        while (CURLMsg* msg = curl_multi_info_read(m, &queued))
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                ended = true;
            }
        if (ended || runningHandles == 0) {
            if (x.judged) break;
            // An empty file over FTP brings no body, so its reply was never looked at.
            if (result == CURLE_OK && x.ftp && x.first && !x.headersDone) {
                x.headersDone = true;
                if (!AcceptResponse(x)) break;
                if (x.setupPending && !RunSetup(x)) break;
            }
            const EndingVerdict v = JudgeTransfer(
                {result, x.piece && x.piece->Done(), x.replyEnd >= 0 && x.streamPos >= x.replyEnd, x.piece != nullptr});
            x.End(v.ending, v.reason, v.why);
            break;
        }
        if (t.Ending()) {
            x.End(Ending::Stopped, EndReason::Stopped, {});
            break;
        }
        const auto now = Clock::now();
        if (!connected) {
            curl_off_t pre = 0;
            curl_easy_getinfo(x.easy, CURLINFO_PRETRANSFER_TIME_T, &pre);
            connected = pre > 0 || x.anyHeader;
            if (connected) {
                x.lastData = now;
                headerDeadline = now + receiveTimeout;
            } else if (now - started > milliseconds(std::max(1, t.p.ConnectTimeout) + std::max(1, t.p.SendTimeout))) {
                x.End(Ending::Cut, EndReason::CannotConnect, "发送请求超时");
                break;
            }
        }
        if (connected && !x.headersDone) {
            // The whole reply head has one deadline (FTP: no reply line for that long), however it trickles.
            if (x.ftp ? now - x.lastData > receiveTimeout : now > headerDeadline) {
                x.End(Ending::Cut, EndReason::CannotConnect, "接收数据超时");
                break;
            }
        } else if (connected && !x.paused) {
            if (x.progressStart == Clock::time_point{}) {
                x.progressStart = now;
                x.progressBytes = x.received;
            } else if (now - x.progressStart >= receiveTimeout) {
                // Less than a trickle in a whole window is a stalled body; pacing may allow less than that.
                std::int64_t least = 1024;
                if (t.p.SpeedLimit > 0)
                    least = std::min<std::int64_t>(
                        least, std::min<std::int64_t>(t.Share(), kMaxRead) * receiveTimeout.count() / 2000);
                if (x.received - x.progressBytes < least) {
                    x.End(Ending::Cut, EndReason::CannotConnect, "接收数据超时");
                    break;
                }
                x.progressStart = now;
                x.progressBytes = x.received;
            }
        }
        int waitMs = 100;
        if (x.paused) {
            const auto resume = x.windowStart + std::chrono::seconds(1);
            if (now >= resume) {
                x.paused = false;
                x.windowBytes = 0;
                x.lastData = now;
                x.progressStart = now;
                x.progressBytes = x.received;
                curl_easy_pause(x.easy, CURLPAUSE_CONT);
                continue;
            }
            waitMs = static_cast<int>(std::chrono::duration_cast<milliseconds>(resume - now).count()) + 1;
        } else if (t.p.SpeedLimit > 0 && x.windowBytes > 0 && now - x.windowStart >= std::chrono::seconds(1)) {
            x.windowBytes = 0;
        }
        curl_multi_poll(m, nullptr, 0, std::min(waitMs, 100), nullptr);
    }
    curl_multi_remove_handle(m, x.easy);
}

}  // namespace mj::dl
