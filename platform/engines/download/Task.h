// The download library's inner state: a task, its pieces and its connections. Only the library includes it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engines/download/Address.h"
#include "platform/engines/download/Decide.h"
#include "platform/engines/download/Download.h"
#include "platform/engines/download/LocalFile.h"

namespace mj::dl {

using Clock = std::chrono::steady_clock;

inline constexpr std::int64_t kMaxRead = 20480;
inline constexpr std::int64_t kOnePieceBelow = 20480;
// A range is split for an idle connection only when both halves would be at least this long.
inline constexpr std::int64_t kMinSplit = 32768;
inline constexpr int kRetryAfterCapMs = 30000;
inline constexpr const char* kNoLibraryText = "无法加载下载组件 libcurl";

// A range of the file. Only its owner writes it, and only at pos; a split lowers end. The write mutex makes a
// write and a split agree on where the range ends.
struct Piece {
    std::int64_t start = 0;
    std::atomic<std::int64_t> end{0};
    std::atomic<std::int64_t> pos{0};
    int owner = -1;  // the connection that works on it; guarded by the task's mutex
    std::mutex write;
    bool Done() const { return pos.load() >= end.load(); }
    std::int64_t Left() const { return end.load() - pos.load(); }
};
using PiecePtr = std::shared_ptr<Piece>;

struct LogLine {
    int connection;
    std::string when;
    std::string message;
    int level;
};

std::string NowText();
extern std::atomic<std::int64_t> g_totalSpeed;

struct Task : std::enable_shared_from_this<Task> {
    TaskParam p{};
    std::string url, userName, password, proxy, referer, binaryExtensions;
    std::intptr_t handle = 0;
    Download* owner = nullptr;  // guarded by the registry's mutex; cleared by a stop so the object may go away

    std::atomic<bool> stopping{false};
    std::atomic<bool> singleMode{false};  // the server ignores Range: one connection walks the whole file
    std::atomic<bool> changed{false};     // the file changed on the server: every connection ends, the task restarts
    std::atomic<bool> startPending{false};
    std::atomic<std::thread::id> thread{};  // the task's own thread, which delivers every callback
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> speed{0};
    std::atomic<std::int64_t> total{-1};
    std::atomic<int> busy{0};   // connections holding a slot: they share the speed limit
    std::atomic<int> alive{0};  // connection threads not yet ended

    std::mutex mutex;  // guards everything below, and the pieces' owners
    std::condition_variable wake;
    std::string fileName;              // the final name
    Validators validators;             // of the first reply: each later one must carry the same
    std::string partName;              // the unfinished file's name, for the resume data
    bool replaceExisting = false;      // event 18 answered 2: the file at the final name is replaced
    std::int64_t announcedTotal = -1;  // the length event 3 told; task thread only
    int restarts = 0;
    std::vector<PiecePtr> pieces;
    PartFile file;
    int allowed = 1;   // how many connections may be busy at once; lowered by refusals
    int accepted = 0;  // connections whose current reply was taken
    Clock::time_point lastRefusal{};
    std::deque<LogLine> logs;
    std::vector<void*> wakers;  // the connections' multi handles
    std::vector<std::thread> threads;
    std::string endWhy;
    EndReason endReason = EndReason::Other;
    bool hasEndReason = false;
    bool finished = false;  // event 4 was delivered: no callback comes any more

    void Log(int connection, std::string message, int level);
    // The first reason given wins: later connections usually fail because of the first failure.
    void SetEnd(EndReason reason, const std::string& why);
    void DrainLogs();  // task thread only
    std::intptr_t Event(std::intptr_t e, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4);
    void WakeAll();
    std::int64_t Written();  // takes the mutex
    int Share() const;
    bool Ending() const { return stopping.load() || changed.load(); }
};

// One connection: a thread of its own (the first runs on the task's thread) with one multi handle.
struct Connection {
    Connection(Task& t, int n) : task(t), number(n) {}
    Task& task;
    int number;
    bool walker = false;
    bool onTaskThread = false;  // delivers queued log lines while it works
    void* multi = nullptr;
    PiecePtr piece;  // the range it works on
};

// Keeps the task's ranges few: sorted by where they start, and neighbours that are both done made one. Under the
// task's mutex. The written length and every unfinished range stay as they were.
void CompactPieces(std::vector<PiecePtr>& pieces);

// The connections' side: runs one to its end, and starts the further ones.
void RunConnection(Connection& c, bool learnLength);
void StartFurtherConnections(Task& t);

}  // namespace mj::dl
