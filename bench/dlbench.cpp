// Downloads one address with the project's download library: mj_dlbench URL FILE CONNECTIONS SPEEDLIMIT
// Prints the wall time in seconds and the bytes written.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/engines/download/Download.h"

namespace {
// Shared by OnEvent, which the download library calls, and main, which waits on g_cv; g_m guards
// g_done and g_written, and each is written only under it.
std::mutex g_m;
std::condition_variable g_cv;
bool g_done = false;
long long g_written = 0;

// Reacts only to the task-ended event: it stores the third argument, which main prints as the
// bytes written, and wakes main. Every other event is ignored, and every call answers 0.
std::intptr_t OnEvent(std::intptr_t e, std::intptr_t, std::intptr_t a3, std::intptr_t, std::intptr_t) {
    if (e == mj::dl::kEventTaskEnded) {
        std::lock_guard l(g_m);
        g_done = true;
        g_written = a3;
        g_cv.notify_all();
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    // Fewer than the four arguments URL FILE CONNECTIONS SPEEDLIMIT exits with 2. A task that
    // AddTask refuses exits with 1.
    if (argc < 5) return 2;
    mj::dl::TaskParam p{};
    p.Flags = mj::dl::kFlagDownload;
    p.Url = argv[1];
    p.LocalPath = argv[2];
    // std::atoi gives 0 for text that is not a number, so a mistyped count or limit goes through
    // silently as 0.
    p.Connections = std::atoi(argv[3]);
    p.SpeedLimit = std::atoi(argv[4]);
    p.ConnectTimeout = 5000;
    p.SendTimeout = 5001;
    p.ReceiveTimeout = 10000;
    p.StopWait = 1000;
    p.BlockSize = 20480;
    p.EventCallback = OnEvent;
    mj::dl::Download d;
    // The clock starts before AddTask, so the measured time includes the task's setup as well as
    // the transfer.
    const auto start = std::chrono::steady_clock::now();
    if (!mj::dl::AddTask(&d, &p)) return 1;
    std::unique_lock l(g_m);
    // The predicate covers spurious wakeups. It also covers a task that ends before the wait
    // begins: g_done is then already true, so the wait returns at once.
    g_cv.wait(l, [] { return g_done; });
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %lld\n", s, g_written);
    return 0;
}
