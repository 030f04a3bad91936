/*
 * Turns what a request learned into decisions for the connection loop in RunConnection. JudgeHead
 * reads a reply's headers against the task's validators, total length and wanted start, and says
 * whether the body is taken. JudgeTransfer classifies how the request ended from the curl result
 * and the range's progress. NextStep maps that ending to the next step, carrying a Tally of
 * failures and quick retries from one request of a connection to the next.
 */
#include "platform/engines/download/Decide.h"

namespace mj::dl {

bool SameVersion(const Validators& task, const Validators& reply) {
    // A validator missing on either side counts as agreement, so a server that omits an ETag is
    // not taken as a change; only two present, differing values disagree.
    auto agree = [](const std::string& a, const std::string& b) { return a.empty() || b.empty() || a == b; };
    return agree(task.etag, reply.etag) && agree(task.lastModified, reply.lastModified) &&
           agree(task.ftpSize, reply.ftpSize) && agree(task.ftpTime, reply.ftpTime);
}

HeadVerdict JudgeHead(const ReplyFacts& reply, const TaskFacts& task) {
    // FTP has no status or ranges: the first reply must bring a length, and later ones are checked
    // only for the same version.
    if (reply.ftp) {
        if (reply.first)
            return reply.length < 0 ? HeadVerdict{Head::Final, EndReason::NoLength, "无法获得文件大小"}
                                    : HeadVerdict{Head::TakeFirst, EndReason::Other, {}};
        if (!SameVersion(task.validators, reply.validators))
            return {Head::Changed, EndReason::Changed, "服务器上的文件已更改"};
        return {Head::Take, EndReason::Other, {}};
    }
    const std::string status = std::to_string(reply.status);
    // Only 301 and 302 are followed; any other status outside 200 and 206 ends the task below,
    // with 404 and 410 reported as not found.
    if (reply.status == 301 || reply.status == 302)
        return reply.hasRedirectTarget ? HeadVerdict{Head::Redirect, EndReason::Other, {}}
                                       : HeadVerdict{Head::Final, EndReason::Refused, "重定向缺少目标地址"};
    // Busy is not final: NextStep turns it into a wait, honouring Retry-After, until the retries
    // run out.
    if (reply.status == 503 || reply.status == 429)
        return {Head::Busy, EndReason::Refused, "服务器暂时拒绝连接 (状态 " + status + ")"};
    if (reply.status != 200 && reply.status != 206)
        return {Head::Final, reply.status == 404 || reply.status == 410 ? EndReason::NotFound : EndReason::Refused,
                "服务器返回状态 " + status};
    // A Content-Range counts only on a 206; on a 200 it is ignored.
    const ContentRange* range = reply.status == 206 && reply.range ? &*reply.range : nullptr;
    if (reply.first) {
        // A range to an unranged request counts only from the file's first byte, with the file's length.
        if (reply.status == 206 && (!range || range->start != 0 || range->total < 0))
            return {Head::Final, EndReason::Refused, "服务器返回的范围不符"};
        // The total comes from Content-Range on a 206, otherwise from the length. Example: "bytes
        // 0-999/5000" gives 5000, while a 200 without a length gives -1 and the task cannot start.
        if ((range ? range->total : reply.length) < 0) return {Head::Final, EndReason::NoLength, "无法获得文件大小"};
        return {Head::TakeFirst, EndReason::Other, {}};
    }
    // Every reply is compared with the version being written, whatever If-Range made of it: a server may ignore
    // If-Range and answer a range of another version.
    if (!SameVersion(task.validators, reply.validators))
        return {Head::Changed, EndReason::Changed, "服务器上的文件已更改"};
    if (reply.status == 206) {
        // Example: the task holds 5000 bytes and a reply says "/6000", so the file has changed. A
        // "*" total skips this check.
        if (range && range->total >= 0 && range->total != task.total)
            return {Head::Changed, EndReason::Changed, "服务器上的文件大小已改变"};
        // A range from the wrong start is retried by NextStep like a cut, not treated as a change.
        if (!range || range->start != task.want) return {Head::WrongRange, EndReason::Other, "服务器返回的范围不符"};
        return {Head::Take, EndReason::Other, {}};
    }
    // A 200 to a ranged request carries the whole file: another one, or this one from a server that ignores
    // ranges.
    if (reply.length >= 0 && reply.length != task.total)
        return {Head::Changed, EndReason::Changed, "服务器上的文件已更改"};
    // With mayWalk the body is read and the bytes before the wanted start are dropped; otherwise
    // the verdict records that the server ignores ranges.
    return {task.mayWalk ? Head::TakeSkipping : Head::IgnoresRanges, EndReason::Other, {}};
}

std::string DescribeCurl(CURLcode c) {
    switch (c) {
        case CURLE_COULDNT_CONNECT: return "无法连接服务器";
        case CURLE_COULDNT_RESOLVE_HOST: return "无法解析服务器地址";
        case CURLE_COULDNT_RESOLVE_PROXY: return "无法解析代理服务器地址";
        case CURLE_OPERATION_TIMEDOUT: return "连接超时";
        case CURLE_PARTIAL_FILE: return "连接提前关闭";
        case CURLE_RECV_ERROR: return "接收数据失败";
        case CURLE_SEND_ERROR: return "发送请求失败";
        case CURLE_GOT_NOTHING: return "服务器没有回应";
        case CURLE_UNSUPPORTED_PROTOCOL: return "不支持的协议";
        case CURLE_URL_MALFORMAT: return "地址格式不正确";
        case CURLE_LOGIN_DENIED: return "服务器拒绝登录";
        case CURLE_REMOTE_FILE_NOT_FOUND: return "服务器上没有这个文件";
        case CURLE_REMOTE_ACCESS_DENIED: return "服务器拒绝访问";
        case CURLE_FTP_COULDNT_USE_REST:
        case CURLE_RANGE_ERROR: return "服务器不能从中间续传";
        case CURLE_BAD_DOWNLOAD_RESUME: return "服务器上的文件已变短";
        case CURLE_FAILED_INIT: return "下载组件无法工作";
        case CURLE_OUT_OF_MEMORY: return "内存不足";
        // Any other code is shown by its number.
        default: return "网络错误 (代码 " + std::to_string(static_cast<int>(c)) + ")";
    }
}

EndingVerdict JudgeTransfer(const TransferFacts& t) {
    if (t.result == CURLE_OK) {
        // A clean curl end still has three outcomes: the range finished; no range was ever taken,
        // which is final; or the reply ended complete but short of the range.
        if (t.rangeDone) return {Ending::RangeDone, EndReason::Other, {}};
        if (!t.hasRange) return {Ending::Final, EndReason::Refused, "服务器没有给出文件"};
        if (t.replyComplete) return {Ending::ShortButValid, EndReason::Other, {}};
        return {Ending::Cut, EndReason::CannotConnect, "连接提前关闭"};
    }
    const std::string why = DescribeCurl(t.result);
    switch (t.result) {
        case CURLE_REMOTE_FILE_NOT_FOUND: return {Ending::Final, EndReason::NotFound, why};
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_LOGIN_DENIED:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_FTP_COULDNT_USE_REST:
        case CURLE_RANGE_ERROR: return {Ending::Final, EndReason::Refused, why};
        // A resume offset past the end: the file on the server is shorter than the one being written.
        case CURLE_BAD_DOWNLOAD_RESUME: return {Ending::Changed, EndReason::Changed, why};
        case CURLE_FAILED_INIT: return {Ending::Final, EndReason::NoLibrary, why};
        case CURLE_OUT_OF_MEMORY: return {Ending::Final, EndReason::Other, why};
        // Any other error counts as a cut, so it is retried under the failure tally rather than
        // ending the task.
        default: return {Ending::Cut, EndReason::CannotConnect, why};
    }
}

Step NextStep(const RequestEnd& end, Tally& tally, int maxRetries) {
    switch (end.ending) {
        case Ending::RangeDone:
        case Ending::ShortButValid:
            // The caller clears learning once the first reply has set up a piece, so still
            // learning here means the length never came.
            if (end.learning) return Step::EndConnection;  // stopped before the length was known
            tally = {};
            return Step::TakeNext;
        case Ending::Cut:
        case Ending::WrongRange:
            // Progress of kProgressBytes or more clears the failure count. The first kQuickRetries
            // such cuts in a row ask again at once; the next one pauses and starts the quick count
            // over.
            if (end.written >= kProgressBytes) {
                tally.failures = 0;
                if (tally.quickInARow < kQuickRetries) {
                    ++tally.quickInARow;
                    return Step::AskAgainNow;
                }
                tally.quickInARow = 0;
                return Step::PauseThenAsk;
            }
            tally.quickInARow = 0;
            // Without progress, failures accumulate: with maxRetries 3, the fourth failure in a
            // row ends the task.
            return ++tally.failures > maxRetries ? Step::EndTask : Step::WaitThenAsk;
        case Ending::Busy:
            tally.quickInARow = 0;
            // Busy shares the failure count with cuts, so waits for an overloaded server also use
            // up retries.
            return ++tally.failures > maxRetries ? Step::EndTask : Step::WaitRetryAfter;
        case Ending::Redirect: return Step::Follow;
        case Ending::Changed:
        case Ending::Stopped: return Step::EndConnection;
        case Ending::Final:
        case Ending::LocalFile: return Step::EndTask;
    }
    // Reached only for a value outside the enumerators.
    return Step::EndTask;
}

}  // namespace mj::dl
