// What the download tests share: a recorder of the library's callbacks and a fixture that runs one task.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/engines/download/Download.h"
#include "support/TestServer.h"

namespace mj::test {

using Clock = std::chrono::steady_clock;

// Name is filled only for the total-length event, from the text its fourth argument points to.
struct Ev {
    std::intptr_t event, a2, a3;
    std::string name;
};

// What the callbacks saw. The callbacks are plain routines, so the recorder is one process-wide value.
struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Ev> events;
    std::vector<std::string> logs;
    // The value OnEvent returns for the file-exists event, so a test can choose the answer; Reset
    // puts it back to 0.
    std::intptr_t answer18 = 0;
    bool ended = false;

    void Reset() {
        std::lock_guard l(m);
        events.clear();
        logs.clear();
        answer18 = 0;
        ended = false;
    }
    // The predicate makes an end that came before the wait count, and spurious wakeups ignored;
    // false means the time ran out.
    bool WaitEnd(int ms) {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return ended; });
    }
    int Count(std::intptr_t e) {
        std::lock_guard l(m);
        int n = 0;
        for (const auto& x : events) n += x.event == e;
        return n;
    }
    bool Logged(const std::string& what) {
        std::lock_guard l(m);
        for (const auto& s : logs)
            if (s.find(what) != std::string::npos) return true;
        return false;
    }
    int CountLogged(const std::string& what) {
        std::lock_guard l(m);
        int n = 0;
        for (const auto& s : logs) n += s.find(what) != std::string::npos;
        return n;
    }
    // Why the task ended short (event 19), 0 when it did not say.
    int Reason() {
        std::lock_guard l(m);
        for (const auto& x : events)
            if (x.event == dl::kEventEndReason) return static_cast<int>(x.a3);
        return 0;
    }
};
// inline, so every test file including this header shares the one recorder the plain callbacks
// write to.
inline Recorder g_rec;

inline std::intptr_t OnEvent(std::intptr_t e, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4, std::intptr_t) {
    std::lock_guard l(g_rec.m);
    // Task-ended must be the last event; anything after it fails the current test.
    EXPECT_FALSE(g_rec.ended) << "an event after event 4";
    g_rec.events.push_back({e, a2, a3, e == dl::kEventTotalLength ? reinterpret_cast<const char*>(a4) : ""});
    if (e == dl::kEventTaskEnded) {
        g_rec.ended = true;
        g_rec.cv.notify_all();
    }
    // Only the file-exists event gets a non-zero answer.
    return e == dl::kEventFileExists ? g_rec.answer18 : 0;
}

inline std::intptr_t OnLog(std::intptr_t, std::intptr_t when, std::intptr_t msg, std::intptr_t level, std::intptr_t) {
    std::lock_guard l(g_rec.m);
    // Every log line must have a level from 0 to 3 and a non-null time text.
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 3);
    EXPECT_NE(reinterpret_cast<const char*>(when), nullptr);
    g_rec.logs.push_back(reinterpret_cast<const char*>(msg));
    // MJ_DL_LOG=1 shows the library's log while a test runs.
    if (std::getenv("MJ_DL_LOG")) std::fprintf(stderr, "log: %s\n", reinterpret_cast<const char*>(msg));
    return 0;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with an empty recorder, a fresh folder, one connection, 2000 ms
        // timeouts and 20480-byte blocks; a test may change p before Run.
        g_rec.Reset();
        dir = MakeTempFolder("mj-dl");
        dl::SetLibrarySettings({200, 3, 16});
        p = {};
        p.Flags = dl::kFlagDownload;
        p.Connections = 1;
        p.ConnectTimeout = 2000;
        p.SendTimeout = 2000;
        p.ReceiveTimeout = 2000;
        p.StopWait = 1000;
        p.BlockSize = 20480;
        p.EventCallback = OnEvent;
        p.LogCallback = OnLog;
        p.UserName = "";
        p.Password = "";
    }
    void TearDown() override {
        // Runs even after a failed test, then removes the folder and all it holds.
        dl::ReleaseDownload(&d);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Runs a task to its end; returns event 4's arg3.
    std::intptr_t Run(const std::string& url, const std::string& local, int timeoutMs = 30000) {
        p.Url = url.c_str();
        p.LocalPath = local.c_str();
        EXPECT_TRUE(dl::AddTask(&d, &p));
        EXPECT_TRUE(g_rec.WaitEnd(timeoutMs)) << url;
        // The handle may be cleared just after event 4, so this polls up to 100 times 5 ms before
        // requiring it to be 0.
        for (int i = 0; i < 100 && d.handle.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(d.handle.load(), 0) << "the handle is cleared after event 4";
        std::lock_guard l(g_rec.m);
        // Event 4 is last when the wait succeeded; -1 means no event came at all.
        return g_rec.events.empty() ? -1 : g_rec.events.back().a3;
    }
    std::string dir;
    dl::TaskParam p{};
    dl::Download d;
};

inline bool Exists(const std::string& path) {
    struct stat st;
    // lstat, so a symlink counts as existing even when its target does not.
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace mj::test
