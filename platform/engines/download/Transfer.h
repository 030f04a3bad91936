// One request of a connection, and the decisions on its reply. Only the library includes it.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/engines/download/Decide.h"
#include "platform/engines/download/Task.h"

namespace mj::dl {

struct Transfer {
    explicit Transfer(Connection& c) : conn(c) {}
    Connection& conn;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool first = false;          // the task's first request: learns the length, unranged
    bool ftp = false;            // decided by this request's own address, which a redirect may have changed
    PiecePtr piece;              // the range being written
    std::int64_t streamPos = 0;  // file offset of the next body byte
    std::int64_t skip = 0;       // body bytes to drop before streamPos reaches the piece (a 200 to a range)
    std::int64_t replyEnd = -1;  // one past the last byte the reply's own range promised
    bool headersDone = false;
    bool anyHeader = false;
    bool abort = false;
    bool accepted = false;  // counted in the task's accepted connections
    // The first reply was taken: the task thread sets the task up (events, the local file) before its body is
    // written, outside libcurl's callbacks.
    bool setupPending = false;
    std::string held;  // the body's first bytes, come while the setup was pending
    std::int64_t setupTotal = -1;
    long status = 0;
    Ending ending = Ending::Cut;
    bool judged = false;  // the reply's head, or the body's writing, already decided how this request ends
    EndReason reason = EndReason::CannotConnect;
    int retryAfterMs = -1;
    std::string url;  // the address this request went to, for resolving a relative Location
    std::string location, contentRange, retryAfter;  // of the current reply
    Validators validators;                           // of the current reply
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

    // Decides how this request ends; the first decision stands.
    void End(Ending e, EndReason r, std::string w) {
        if (judged) return;
        judged = true;
        ending = e;
        reason = r;
        why = std::move(w);
    }
};

// Decides, at the end of a reply's headers (FTP: at its first data), whether its body is taken.
bool AcceptResponse(Transfer& x);
// The task's setup from the first reply, on the task thread outside libcurl's callbacks: the local name (event
// 18), the file, the pieces, event 3. False when the task cannot go on; the transfer's ending says why.
bool LearnLength(Transfer& x, std::int64_t total);
// A later FTP request's SIZE and MDTM answers against the task's; false (and the task restarting) when the file
// on the server is another one now.
bool FtpSameVersion(Transfer& x);
// Prepares the request for the range from..to (to = -1: to the end; from = 0 and to = -1: unranged).
void Setup(Transfer& x, const std::string& url, std::int64_t from, std::int64_t to);
// Runs it on the connection's multi handle until it ends, fails, is stopped or times out.
void Perform(Transfer& x);

}  // namespace mj::dl
