// The connections of a task. Each drives its own curl multi handle, so that a stop or a pacing deadline wakes it
// at once. Ranges belong to the task: a connection claims one, gives it back when it fails or is refused, and
// once its own is done it takes a free one or half of the largest one still in work.
#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/download/System.h"
#include "platform/download/Transfer.h"

namespace mj::dl {

std::atomic<int> g_failThreadStarts{0};

namespace {

using std::chrono::milliseconds;

// Sleeps up to ms, ending early when the task ends.
void Wait(Task& t, int ms) {
    std::unique_lock lock(t.mutex);
    t.wake.wait_for(lock, milliseconds(ms), [&] { return t.Ending(); });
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
        t.wake.wait_for(lock, milliseconds(200));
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

}  // namespace

void RunConnection(Connection& c, bool learnLength) {
    Task& t = c.task;
    const LibrarySettings s = GetLibrarySettings();
    c.multi = NewMultiNoInherit();
    {
        std::lock_guard lock(t.mutex);
        t.wakers.push_back(c.multi);
    }
    int failures = 0;
    bool slot = false;
    if (learnLength || c.walker) {
        std::lock_guard lock(t.mutex);
        ++t.busy;
        slot = true;
    }
    while (!t.Ending()) {
        if (!learnLength && !c.walker) {
            if (t.singleMode) break;  // the walker takes over
            if (!slot && !AcquireSlot(t)) break;
            slot = true;
            std::string note;
            if (!Claim(c, note)) break;
            if (!note.empty()) t.Log(c.number, note, kLogInfo);
        } else if (c.walker) {
            std::lock_guard lock(t.mutex);
            c.piece.reset();
            for (const PiecePtr& pc : t.pieces)
                if (!pc->Done() && (!c.piece || pc->pos.load() < c.piece->pos.load())) c.piece = pc;
            if (!c.piece) break;
            c.piece->owner = c.number;
        }
        std::string url = t.url;
        int redirects = 0;
        std::optional<Transfer> attempt;
        for (;;) {
            Transfer& x = attempt.emplace(c);
            x.easy = curl_easy_init();
            x.first = learnLength;
            x.piece = learnLength ? nullptr : c.piece;
            const std::int64_t from = learnLength ? 0 : c.piece->pos.load();
            const std::int64_t to = learnLength || c.walker || t.singleMode ? -1 : c.piece->end.load() - 1;
            Setup(x, url, from, to);
            Perform(x);
            curl_easy_cleanup(x.easy);
            curl_slist_free_all(x.headers);
            if (x.accepted) {
                std::lock_guard lock(t.mutex);
                --t.accepted;
            }
            if (learnLength && x.piece) learnLength = false;
            if (x.outcome != Attempt::Redirect) break;
            if (++redirects > s.maxRedirects) {
                x.outcome = Attempt::GiveUp;
                x.why = "重定向次数过多";
                x.reason = EndReason::Refused;
                break;
            }
            t.Log(c.number, "重定向到 " + x.redirect, kLogInfo);
            url = x.redirect;
        }
        Transfer& x = *attempt;
        if (x.outcome == Attempt::Finished) {
            failures = 0;
            if (learnLength) break;  // stopped before the length was known
            MaybeGrow(t, s.retryWaitMs);
            continue;
        }
        if (x.outcome == Attempt::Changed) {
            t.Log(c.number, x.why, kLogError);
            break;
        }
        if (x.outcome == Attempt::GiveUp) {
            t.Log(c.number, "连接结束: " + x.why, kLogError);
            t.SetEnd(x.reason, x.why);
            break;
        }
        if (t.stopping) break;
        if (x.written > 0) failures = 0;  // a reply that brought bytes was progress, however it ended
        if (++failures > s.maxRetries) {
            t.Log(c.number, "重试次数用完: " + x.why, kLogError);
            t.SetEnd(x.outcome == Attempt::Refused ? EndReason::Refused : x.reason, "重试次数用完: " + x.why);
            break;
        }
        int waitMs = s.retryWaitMs;
        if (x.outcome == Attempt::Refused) {
            if (x.retryAfterMs >= 0) waitMs = x.retryAfterMs;
            if (!learnLength && !c.walker) {
                Refused(c);
                slot = false;
            }
        } else if (!learnLength && !c.walker) {
            ReleasePiece(c);  // meanwhile another connection may take it
        }
        t.Log(c.number, x.why + ", " + std::to_string(waitMs) + " 毫秒后重试 (第 " + std::to_string(failures) + " 次)",
              kLogError);
        Wait(t, waitMs);
    }
    ReleasePiece(c);
    {
        std::lock_guard lock(t.mutex);
        if (slot) --t.busy;
        t.wakers.erase(std::find(t.wakers.begin(), t.wakers.end(), c.multi));
        --t.alive;
        t.wake.notify_all();
    }
    curl_multi_cleanup(static_cast<CURLM*>(c.multi));
    c.multi = nullptr;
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
