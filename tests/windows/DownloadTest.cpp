// The download library on Windows against nginx on the host (tools/windows-test.sh serves MJ_TEST_FILE at
// MJ_TEST_URL): a whole file with one and with several connections, into a folder with a Chinese name.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/engines/download/Download.h"
#include "windows/WinSupport.h"

namespace mj::test {
namespace {

// Shared between the library's callback thread and the test thread, always under g_m. A g_end of
// -1 means the task has not ended yet.
std::mutex g_m;
std::condition_variable g_cv;
std::intptr_t g_end = -1, g_reason = 0;

// The end reason (a3) is stored as it comes, for the failure message. Ending sets g_end to a3 and
// wakes the waiter while the lock is held, so the test's predicate cannot miss it.
std::intptr_t OnEvent(std::intptr_t e, std::intptr_t, std::intptr_t a3, std::intptr_t, std::intptr_t) {
    std::lock_guard l(g_m);
    if (e == dl::kEventEndReason) g_reason = a3;
    if (e == dl::kEventTaskEnded) {
        g_end = a3;
        g_cv.notify_all();
    }
    return 0;
}
// Prints only when MJ_DL_LOG is set, so a normal run stays quiet.
std::intptr_t OnLog(std::intptr_t, std::intptr_t, std::intptr_t msg, std::intptr_t, std::intptr_t) {
    if (std::getenv("MJ_DL_LOG")) std::fprintf(stderr, "log: %s\n", reinterpret_cast<const char*>(msg));
    return 0;
}

TEST(WindowsDownload, AWholeFileArrivesWithOneAndWithSeveralConnections) {
    const char* url = std::getenv("MJ_TEST_URL");
    const char* file = std::getenv("MJ_TEST_FILE");
    ASSERT_TRUE(url && file) << "run by tools/windows-test.sh, which serves the file";
    const std::string expected = ReadWhole(file);
    ASSERT_GT(expected.size(), 1000000u);
    ChineseFolder dir;
    for (const int connections : {1, 6}) {
        // Each connection count has its own file, so the second round cannot find the first
        // round's result.
        const std::string local = dir.Utf8(L"下载" + std::to_wstring(connections) + L".bin");
        dl::TaskParam p{};
        p.Flags = dl::kFlagDownload;
        p.Url = url;
        p.LocalPath = local.c_str();
        p.UserName = "";
        p.Password = "";
        p.Connections = connections;
        p.ConnectTimeout = p.SendTimeout = p.ReceiveTimeout = 5000;
        p.StopWait = 1000;
        p.BlockSize = 20480;
        p.EventCallback = OnEvent;
        p.LogCallback = OnLog;
        {
            // Reset before each task, so the previous round's end does not satisfy this round's
            // wait.
            std::lock_guard l(g_m);
            g_end = -1;
            g_reason = 0;
        }
        dl::Download d;
        ASSERT_TRUE(dl::AddTask(&d, &p));
        {
            std::unique_lock l(g_m);
            ASSERT_TRUE(g_cv.wait_for(l, std::chrono::seconds(60), [] { return g_end >= 0; })) << connections;
            // The task-ended value must equal the file's length in bytes.
            EXPECT_EQ(g_end, static_cast<std::intptr_t>(expected.size())) << connections << " reason " << g_reason;
        }
        // Polls for up to 200 × 5 ms = 1 s until the download's handle clears, before releasing
        // it.
        for (int i = 0; i < 200 && d.handle.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        dl::ReleaseDownload(&d);
        // The bytes must be identical, and the .part must be gone, renamed into place.
        EXPECT_TRUE(ReadWhole(local) == expected) << connections << " connections: the bytes differ";
        EXPECT_FALSE(Exists(local + ".part"));
    }
}

}  // namespace
}  // namespace mj::test
