// The connections of a task. Each drives its own curl multi handle, so that a stop or a pacing deadline wakes it
// at once. Ranges belong to the task: a connection claims one, gives it back when it fails or is refused, and
// once its own is done it takes a free one or half of the largest one still in work.
#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/engines/download/System.h"
#include "platform/engines/download/Transfer.h"

namespace mj::dl {

std::atomic<int> g_failThreadStarts{0};

namespace {

using std::chrono::milliseconds;

// Sleeps up to ms, ending early when the task ends; on the task's thread it delivers the log meanwhile.
void Wait(Connection& c, int ms) {
    Task& t = c.task;
    const auto until = Clock::now() + milliseconds(ms);
    for (;;) {
        if (c.onTaskThread) t.DrainLogs();
        std::unique_lock lock(t.mutex);
        if (t.Ending() || Clock::now() >= until) return;
        t.wake.wait_until(lock, until, [&] { return t.Ending() || (c.onTaskThread && !t.logs.empty()); });
    }
}

// Whether a connection without a range could get one. Under the task's mutex.
bool WorkLeft(const Task& t) {
    for (const PiecePtr& pc : t.pieces)
        if (!pc->Done() && (pc->owner < 0 || (!t.singleMode && pc->Left() >= 2 * kMinSplit))) return true;
    return false;
}

// Waits until this connection may be busy; false when there is nothing left for it.
bool AcquireSlot(Task& t) {
    std::unique_lock lock(t.mutex);
    for (;;) {
        if (t.Ending() || !WorkLeft(t)) return false;
        if (t.busy < t.allowed) {
            ++t.busy;
            return true;
        }
        // Woken when a slot, a range or the task's state changes; the time-out only guards against a lost wake.
        t.wake.wait_for(lock, milliseconds(1000));
    }
}

void ReleaseSlot(Task& t) {
    std::lock_guard lock(t.mutex);
    --t.busy;
    t.wake.notify_all();
}

// Gives the connection's range back to the task.
void ReleasePiece(Connection& c) {
    Task& t = c.task;
    std::lock_guard lock(t.mutex);
    if (c.piece && c.piece->owner == c.number) c.piece->owner = -1;
    c.piece.reset();
    t.wake.notify_all();
}

// Finds work: the connection's own range while unfinished, else a free one, else half of the largest one in
// work. Returns false when there is none; `note` tells of a split.
bool Claim(Connection& c, std::string& note) {
    Task& t = c.task;
    std::lock_guard lock(t.mutex);
    if (c.piece && !c.piece->Done() && c.piece->owner == c.number) return true;
    c.piece.reset();
    // A range was finished: splits and finished ranges would otherwise pile up for every later scan.
    CompactPieces(t.pieces);
    if (t.singleMode) return false;
    for (const PiecePtr& pc : t.pieces)
        if (pc->owner < 0 && !pc->Done()) {
            pc->owner = c.number;
            c.piece = pc;
            return true;
        }
    PiecePtr largest;
    for (const PiecePtr& pc : t.pieces)
        if (!pc->Done() && (!largest || pc->Left() > largest->Left())) largest = pc;
    if (!largest) return false;
    std::lock_guard write(largest->write);
    const std::int64_t pos = largest->pos.load(), end = largest->end.load();
    if (end - pos < 2 * kMinSplit) return false;
    auto half = std::make_shared<Piece>();
    half->start = pos + (end - pos) / 2;
    half->end = end;
    half->pos = half->start;
    half->owner = c.number;
    largest->end = half->start;
    t.pieces.push_back(half);
    c.piece = half;
    note = "接手 " + std::to_string(half->start) + "-" + std::to_string(end - 1) + " (连接 " +
           std::to_string(largest->owner) + " 的后一半)";
    return true;
}

// A refusal: the server takes no more connections than are working now.
void Refused(Connection& c) {
    Task& t = c.task;
    {
        std::lock_guard lock(t.mutex);
        t.allowed = std::max(1, t.accepted);
        t.lastRefusal = Clock::now();
    }
    ReleasePiece(c);
    ReleaseSlot(t);
}

// After a while without refusals, one more connection may try.
void MaybeGrow(Task& t, int retryWaitMs) {
    std::lock_guard lock(t.mutex);
    if (t.lastRefusal == Clock::time_point{} || t.allowed >= static_cast<int>(t.pieces.size())) return;
    if (Clock::now() - t.lastRefusal < milliseconds(std::max(retryWaitMs, 1000))) return;
    ++t.allowed;
    t.lastRefusal = Clock::now();
    t.wake.notify_all();
}

// The connection's range for a walker: the unfinished one that starts lowest.
bool ClaimForWalker(Connection& c) {
    Task& t = c.task;
    std::lock_guard lock(t.mutex);
    c.piece.reset();
    for (const PiecePtr& pc : t.pieces)
        if (!pc->Done() && (!c.piece || pc->pos.load() < c.piece->pos.load())) c.piece = pc;
    if (!c.piece) return false;
    c.piece->owner = c.number;
    return true;
}

}  // namespace

void RunConnection(Connection& c, bool learnLength) {
    Task& t = c.task;
    const LibrarySettings s = GetLibrarySettings();
    c.multi = NewMultiNoInherit();
    if (c.multi) {
        std::lock_guard lock(t.mutex);
        t.wakers.push_back(c.multi);
    }
    // The first connection and a walker hold their slot from the start; the others take one for each range.
    bool slot = learnLength || c.walker;
    if (slot) {
        std::lock_guard lock(t.mutex);
        ++t.busy;
    }
    const bool shares = !learnLength && !c.walker;  // works on ranges it claims and gives back
    Tally tally;
    std::string url;
    int redirects = 0, waitMs = 0;
    ConnState state = c.multi ? ConnState::Claiming : ConnState::Ended;
    if (!c.multi) {
        t.Log(c.number, kNoLibraryText, kLogError);
        t.SetEnd(EndReason::NoLibrary, kNoLibraryText);
    }
    while (state != ConnState::Ended) {
        if (t.Ending()) break;
        switch (state) {
            case ConnState::Claiming: {
                url = t.url;
                redirects = 0;
                state = ConnState::Requesting;
                if (learnLength) break;
                if (c.walker) {
                    if (!ClaimForWalker(c)) state = ConnState::Ended;
                    break;
                }
                if (t.singleMode) {  // the walker takes over
                    state = ConnState::Ended;
                    break;
                }
                if (!slot && !AcquireSlot(t)) {
                    state = ConnState::Ended;
                    break;
                }
                slot = true;
                std::string note;
                if (!Claim(c, note))
                    state = ConnState::Ended;
                else if (!note.empty())
                    t.Log(c.number, note, kLogInfo);
                break;
            }
            case ConnState::Requesting: {
                Transfer x(c);
                x.easy = curl_easy_init();
                x.first = learnLength;
                x.piece = learnLength ? nullptr : c.piece;
                if (!x.easy) {
                    x.End(Ending::Final, EndReason::NoLibrary, kNoLibraryText);
                } else {
                    const std::int64_t from = learnLength ? 0 : c.piece->pos.load();
                    const std::int64_t to = learnLength || c.walker || t.singleMode ? -1 : c.piece->end.load() - 1;
                    Setup(x, url, from, to);
                    Perform(x);
                    curl_easy_cleanup(x.easy);
                    curl_slist_free_all(x.headers);
                }
                if (x.accepted) {
                    std::lock_guard lock(t.mutex);
                    --t.accepted;
                }
                if (learnLength && x.piece) learnLength = false;
                const Step step = NextStep({x.ending, learnLength, x.written}, tally, s.maxRetries);
                if (t.stopping && step != Step::EndTask) {
                    state = ConnState::Ended;
                    break;
                }
                switch (step) {
                    case Step::TakeNext:
                        state = ConnState::Claiming;
                        if (shares) MaybeGrow(t, s.retryWaitMs);
                        break;
                    case Step::AskAgainNow:
                        // The same range at once, from where the cut left it.
                        t.Log(c.number, x.why + ", 立即继续", kLogInfo);
                        state = ConnState::Requesting;
                        break;
                    case Step::PauseThenAsk:
                        // It keeps the range: the cuts were progress.
                        t.Log(c.number, x.why + ", 1 秒后继续", kLogInfo);
                        waitMs = kQuickPauseMs;
                        state = ConnState::Waiting;
                        break;
                    case Step::Follow:
                        if (++redirects > s.maxRedirects) {
                            t.Log(c.number, "连接结束: 重定向次数过多", kLogError);
                            t.SetEnd(EndReason::Refused, "重定向次数过多");
                            state = ConnState::Ended;
                            break;
                        }
                        t.Log(c.number, "重定向到 " + Redacted(x.redirect), kLogInfo);
                        url = x.redirect;
                        break;
                    case Step::WaitThenAsk:
                    case Step::WaitRetryAfter:
                        waitMs = s.retryWaitMs;
                        if (step == Step::WaitRetryAfter) {
                            if (x.retryAfterMs >= 0) waitMs = x.retryAfterMs;
                            if (shares) {
                                Refused(c);
                                slot = false;
                            }
                        } else if (shares) {
                            ReleasePiece(c);  // meanwhile another connection may take it
                        }
                        t.Log(c.number,
                              x.why + ", " + std::to_string(waitMs) + " 毫秒后重试 (第 " +
                                  std::to_string(tally.failures) + " 次)",
                              kLogError);
                        state = ConnState::Waiting;
                        break;
                    case Step::EndConnection:
                        if (x.ending == Ending::Changed) t.Log(c.number, x.why, kLogError);
                        state = ConnState::Ended;
                        break;
                    case Step::EndTask: {
                        const bool exhausted =
                            x.ending == Ending::Cut || x.ending == Ending::WrongRange || x.ending == Ending::Busy;
                        const std::string why = exhausted ? "重试次数用完: " + x.why : x.why;
                        t.Log(c.number, (exhausted ? "" : "连接结束: ") + why, kLogError);
                        t.SetEnd(x.ending == Ending::Busy ? EndReason::Refused : x.reason, why);
                        state = ConnState::Ended;
                        break;
                    }
                }
                break;
            }
            case ConnState::Waiting:
                Wait(c, waitMs);
                state = ConnState::Claiming;
                break;
            case ConnState::Ended: break;
        }
    }
    ReleasePiece(c);
    {
        std::lock_guard lock(t.mutex);
        if (slot) --t.busy;
        if (c.multi) t.wakers.erase(std::find(t.wakers.begin(), t.wakers.end(), c.multi));
        --t.alive;
        t.wake.notify_all();
    }
    if (c.multi) curl_multi_cleanup(static_cast<CURLM*>(c.multi));
    c.multi = nullptr;
}

void CompactPieces(std::vector<PiecePtr>& pieces) {
    std::sort(pieces.begin(), pieces.end(), [](const PiecePtr& a, const PiecePtr& b) { return a->start < b->start; });
    std::vector<PiecePtr> kept;
    kept.reserve(pieces.size());
    for (PiecePtr& pc : pieces) {
        if (!kept.empty() && kept.back()->Done() && pc->Done() && kept.back()->end.load() == pc->start) {
            // A merged range is a new one: whoever still holds the old ones sees them done, as they are.
            auto merged = std::make_shared<Piece>();
            merged->start = kept.back()->start;
            merged->end = pc->end.load();
            merged->pos = merged->end.load();
            kept.back() = std::move(merged);
            continue;
        }
        kept.push_back(std::move(pc));
    }
    pieces.swap(kept);
}

void StartFurtherConnections(Task& t) {
    std::size_t n = 0;
    {
        std::lock_guard lock(t.mutex);
        n = t.pieces.size();
    }
    for (std::size_t i = 1; i < n && !t.Ending(); ++i) {
        ++t.alive;  // counted before it starts, so nobody sees the task idle in between
        auto conn = std::make_shared<Connection>(t, static_cast<int>(i));
        std::shared_ptr<Task> keep = t.shared_from_this();
        try {
            std::lock_guard lock(t.mutex);
            if (g_failThreadStarts > 0 && g_failThreadStarts-- > 0)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            t.threads.emplace_back([conn, keep] { RunConnection(*conn, false); });
        } catch (const std::system_error&) {
            // Its range stays free: the connections that did start take it.
            --t.alive;
            t.Log(static_cast<int>(i), "无法启动连接线程", kLogError);
        }
    }
    t.WakeAll();
}

namespace testing {
void FailThreadStarts(int n) {
    g_failThreadStarts = n;
}
}  // namespace testing

}  // namespace mj::dl
