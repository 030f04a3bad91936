// The decisions of a connection, apart from the code that talks to libcurl and threads: what a reply's head
// means, how a finished transfer ended, and what the connection does next. Pure functions over plain values,
// so that each is tested as a table.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/engines/download/Address.h"
#include "platform/engines/download/Download.h"

namespace mj::dl {

// Where a connection stands; its loop is a switch over this.
enum class ConnState {
    Claiming,    // finding work: its own range's rest, a free range, half of the largest
    Requesting,  // one request under way (a redirect is followed within it)
    Waiting,     // before it asks again
    Ended,
};

// What identifies one version of the file. HTTP: a strong ETag, Last-Modified. FTP: the SIZE and MDTM answers.
struct Validators {
    std::string etag, lastModified, ftpSize, ftpTime;
    // What names the version in an If-Range and in the resume data: the strong ETag, else Last-Modified.
    const std::string& Primary() const { return etag.empty() ? lastModified : etag; }
};
// Whether two sets name the same version: every kind both sides carry must agree; a kind one side lacks proves
// nothing either way.
bool SameVersion(const Validators& task, const Validators& reply);

// A reply's head as the decision needs it.
struct ReplyFacts {
    bool ftp = false;
    bool first = false;  // the task's first request: unranged, learns the length
    long status = 0;     // HTTP only
    std::optional<ContentRange> range;
    std::int64_t length = -1;  // Content-Length, or FTP's SIZE; -1 when none was given
    Validators validators;
    bool hasRedirectTarget = false;
};
// What the task knows and what this request asked for.
struct TaskFacts {
    std::int64_t total = -1;
    std::int64_t want = 0;  // the first byte asked for
    Validators validators;  // of the version being written
    bool mayWalk = false;   // the connection may walk the whole file when the server ignores ranges
};

enum class Head {
    TakeFirst,      // the first reply: learn the length, make the file
    Take,           // the range asked for, of the same version
    TakeSkipping,   // the whole file from a server that ignores ranges: skip to the wanted byte
    IgnoresRanges,  // the same, to a connection that may not walk: the task goes to one connection
    Redirect,
    Busy,        // 503 or 429: wait as the server says
    WrongRange,  // a 206 of another range: ask again
    Changed,     // another version of the file
    Final,       // a status no retry can mend
};
struct HeadVerdict {
    Head head;
    EndReason reason = EndReason::Other;  // for Final
    std::string why;                      // for the log, in the program's words
};
HeadVerdict JudgeHead(const ReplyFacts& reply, const TaskFacts& task);

// How a transfer ended, once libcurl is done with it.
enum class Ending {
    RangeDone,      // the range (or the walk) arrived whole
    ShortButValid,  // a 206 that honestly covered less than was asked, and all of it arrived
    Cut,            // ended early: closed, timed out, a network failure; retried
    Busy,
    Redirect,
    WrongRange,
    Changed,
    Final,      // no retry can mend it: see the reason
    Stopped,    // the task is ending, or went to one connection
    LocalFile,  // writing the local file failed
};
// A transfer whose head was never judged (or was taken) ends by libcurl's result.
struct TransferFacts {
    CURLcode result = CURLE_OK;
    bool rangeDone = false;      // the connection's range reached its end
    bool replyComplete = false;  // every byte the reply's own range promised arrived (a short 206)
    bool hasRange = false;       // the connection has a range to write into
};
struct EndingVerdict {
    Ending ending;
    EndReason reason = EndReason::Other;
    std::string why;
};
EndingVerdict JudgeTransfer(const TransferFacts& t);
// The program's words for libcurl's failures.
std::string DescribeCurl(CURLcode c);

enum class Step {
    TakeNext,        // back to Claiming
    AskAgainNow,     // the same range at once: the reply brought data before it was cut
    PauseThenAsk,    // the same, after a pause of a second: it was cut too often in a row
    WaitThenAsk,     // the library's retry wait; the range is given back meanwhile
    WaitRetryAfter,  // the server's wait; the connection's slot is given back meanwhile
    Follow,          // the redirect's target, the same range
    EndConnection,   // nothing more for this connection; the task goes on with the others
    EndTask,         // the task ends short: the reason is set
};
// What a connection has done so far, for the bounds on its retries.
struct Tally {
    int failures = 0;     // failed requests since the last one that made progress
    int quickInARow = 0;  // requests asked again at once since the last whole range
};
// A request that brought at least this much before it was cut was progress.
inline constexpr std::int64_t kProgressBytes = 4096;
// How often in a row a connection asks again at once; then it pauses for kQuickPauseMs, so that a server that cuts
// every reply is never asked more than that many times a second by one connection.
inline constexpr int kQuickRetries = 32;
inline constexpr int kQuickPauseMs = 1000;
struct RequestEnd {
    Ending ending;
    bool learning = false;     // the task's first request ended before the length was known
    std::int64_t written = 0;  // bytes this request put into the file
};
Step NextStep(const RequestEnd& end, Tally& tally, int maxRetries);

}  // namespace mj::dl
