// One request of a connection, and the decisions on its reply. Only the library includes it.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/download/Task.h"

namespace mj::dl {

enum class Attempt { Finished, Retry, GiveUp, Redirect, Refused, Changed };

struct Transfer {
    explicit Transfer(Connection& c) : conn(c) {}
    Connection& conn;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool first = false;  // the task's first request: learns the length, unranged
    bool ftp = false;    // decided by this request's own address, which a redirect may have changed
    bool sentIfRange = false;
    PiecePtr piece;              // the range being written
    std::int64_t streamPos = 0;  // file offset of the next body byte
    std::int64_t skip = 0;       // body bytes to drop before streamPos reaches the piece (a 200 to a range)
    bool headersDone = false;
    bool anyHeader = false;
    bool abort = false;
    bool accepted = false;  // counted in the task's accepted connections
    bool intentionalStop = false;
    long status = 0;
    Attempt outcome = Attempt::Retry;
    EndReason reason = EndReason::CannotConnect;
    int retryAfterMs = -1;
    std::string url;  // the address this request went to, for resolving a relative Location
    std::string location, etag, lastModified, contentRange, retryAfter;  // of the current reply
    std::string redirect;
    std::string why;
    Clock::time_point lastData;
    // progress: a body must bring at least a little in every receive-timeout window
    std::int64_t received = 0, progressBytes = 0;
    std::int64_t written = 0;  // bytes of this reply put into the file
    Clock::time_point progressStart;
    // pacing
    std::int64_t windowBytes = 0;
    Clock::time_point windowStart;
    bool paused = false;
};

// Decides, at the end of a reply's headers, whether its body is taken (the first reply also sets the task up).
bool AcceptResponse(Transfer& x);
// Prepares the request for the range from..to (to = -1: to the end; from = 0 and to = -1: unranged).
void Setup(Transfer& x, const std::string& url, std::int64_t from, std::int64_t to);
// Runs it on the connection's multi handle until it ends, fails, is stopped or times out.
void Perform(Transfer& x);

}  // namespace mj::dl
