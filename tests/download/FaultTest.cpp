// The download library against servers that lie, change the file, limit connections or trickle, and against a
// local folder and a system that do not play along.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "download/DownloadFixture.h"

extern char** environ;

namespace mj::test {
namespace {

// Replies of another file, or of another length, are never mixed into the one being written.
TEST_F(Download, ATaskNeverMixesTwoVersionsOfTheFile) {
    FaultServer server;
    constexpr int kSize = 300000;
    struct Case {
        std::string path;
        unsigned version;      // which Pattern seed the file must hold; 0: the task fails
        dl::EndReason reason;  // why it failed
    } cases[] = {
        {"/changes/1/300000", 2, {}},     // changed once: started again, and the new version arrives whole
        {"/changes-lm/1/300000", 2, {}},  // the same, told by Last-Modified
        {"/changes/2/300000", 0, dl::EndReason::Changed},
        {"/other-total/300000", 0, dl::EndReason::Changed},
        {"/first-206/300000", 7, {}},  // a 206 from the first byte: its total is the length, not the 100 bytes
        {"/first-206-mid/300000", 0, dl::EndReason::Refused},
        {"/wrong-start/300000", 7, {}},  // a range that starts elsewhere is asked for again, never written
        // A server that ignores If-Range and answers ranges of whatever version it has now: told by the
        // validators of every reply.
        {"/ignore-if-range/1/300000", 2, {}},
        {"/ignore-if-range-lm/1/300000", 2, {}},
        {"/ignore-if-range/2/300000", 0, dl::EndReason::Changed},
        {"/ignore-if-range-lm/2/300000", 0, dl::EndReason::Changed},
    };
    for (const auto& c : cases) {
        g_rec.Reset();
        p.Connections = 6;
        const std::string local = dir + "/out" + std::to_string(&c - cases);
        const std::intptr_t got = Run(server.Url(c.path), local);
        if (c.version) {
            EXPECT_EQ(got, kSize) << c.path;
            EXPECT_TRUE(ReadFile(local) == Pattern(kSize, c.version)) << c.path;
            EXPECT_EQ(g_rec.Reason(), 0) << c.path;
            continue;
        }
        EXPECT_LT(got, kSize) << c.path;
        EXPECT_FALSE(Exists(local)) << c.path << ": nothing under the final name";
        EXPECT_FALSE(g_rec.Logged("毫秒后重试")) << c.path << " ends at once, without retries";
        EXPECT_EQ(g_rec.Reason(), static_cast<int>(c.reason)) << c.path;
        EXPECT_TRUE(g_rec.Logged("任务提前结束")) << c.path;
        if (c.path == "/changes/2/300000") {
            EXPECT_TRUE(g_rec.Logged("再次更改")) << "said at level 3, in words";
        }
    }
    EXPECT_EQ(server.RequestsFor("/first-206-mid/300000"), 1) << "a range from the middle is not a file";
}

// Two tasks on one name: the second gets a name of its own, and each file is whole.
TEST_F(Download, TwoTasksOnOneNameNeverShareAFile) {
    FaultServer server;
    const std::string local = dir + "/setup.exe";
    const std::string slow = server.Url("/ok/2000000"), fast = server.Url("/ok/300000");
    p.SpeedLimit = 999999999;  // paced, so the first is still writing while the second starts
    p.Connections = 4;
    p.Url = slow.c_str();
    p.LocalPath = local.c_str();
    ASSERT_TRUE(dl::AddTask(&d, &p));
    for (int i = 0; i < 300 && !Exists(local + dl::kPartSuffix); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Exists(local + dl::kPartSuffix));
    std::vector<unsigned char> resume;
    dl::Download second;
    dl::TaskParam q = p;
    q.SpeedLimit = 0;
    q.Url = fast.c_str();
    q.EventCallback = nullptr;  // the recorder follows the first task; unanswered, event 18 picks a new name
    q.LogCallback = nullptr;
    ASSERT_TRUE(dl::AddTask(&second, &q));
    for (int i = 0; i < 500 && second.handle.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ReadFile(dir + "/setup(1).exe") == Pattern(300000)) << "the second took a name of its own";
    EXPECT_TRUE(Exists(local + dl::kPartSuffix)) << "the first one's unfinished file is untouched";
    EXPECT_TRUE(dl::StopTask(&d, resume, 2));
    ASSERT_TRUE(g_rec.WaitEnd(5000));
}

// Per-address connection limits: every range finds a connection the server takes, whatever was asked for.
TEST_F(Download, AServerThatLimitsConnectionsStillDeliversTheWholeFile) {
    const std::string body = Pattern(2 * 1048576, 11);
    Nginx nginx({{"setup.exe", body}}, 10);
    ASSERT_TRUE(nginx.Running()) << nginx.Error();
    for (int conns : {12, 120, 200}) {
        g_rec.Reset();
        p.Connections = conns;
        const std::string local = dir + "/limited-" + std::to_string(conns);
        EXPECT_EQ(Run(nginx.Url("/limited/setup.exe"), local, 60000), static_cast<std::intptr_t>(body.size())) << conns;
        EXPECT_TRUE(ReadFile(local) == body) << conns << " connections against a limit of 10";
        EXPECT_TRUE(g_rec.Logged("暂时拒绝")) << conns << ": the limit was really met";
        // Refused connections wait for a place instead of asking again and again.
        EXPECT_LE(g_rec.CountLogged("暂时拒绝"), conns + 30) << conns;
    }
}

TEST_F(Download, ARefusalWithRetryAfterIsWaitedOut) {
    FaultServer server;
    p.Connections = 1;
    dl::SetLibrarySettings({200, 1, 16});
    const auto started = Clock::now();
    EXPECT_EQ(Run(server.Url("/busy/1/300000"), dir + "/busy"), 300000);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(950)) << "Retry-After: 1, not the 200 ms retry wait";
    EXPECT_TRUE(ReadFile(dir + "/busy") == Pattern(300000));
}

// A server that sends a little now and then must not hold a connection for ever.
TEST_F(Download, SlowSendersTimeOutAndTheRangeIsAskedForAgain) {
    FaultServer server;
    p.Connections = 1;
    p.ReceiveTimeout = 3000;
    for (const std::string path : {"/trickle-head/100000", "/trickle-body/100000"}) {
        g_rec.Reset();
        const auto started = Clock::now();
        const std::string local = dir + "/" + path.substr(1, 12);
        EXPECT_EQ(Run(server.Url(path), local), 100000) << path;
        const auto took = Clock::now() - started;
        EXPECT_GE(took, std::chrono::milliseconds(2900)) << path;
        EXPECT_TRUE(g_rec.Logged("超时")) << path;
        EXPECT_TRUE(ReadFile(local) == Pattern(100000)) << path;
    }
}

TEST_F(Download, ConnectionsThatCannotStartLeaveTheirRangesToTheOthers) {
    FaultServer server;
    p.Connections = 6;
    dl::testing::FailThreadStarts(3);
    EXPECT_EQ(Run(server.Url("/ok/300000"), dir + "/threads"), 300000);
    dl::testing::FailThreadStarts(0);
    EXPECT_TRUE(ReadFile(dir + "/threads") == Pattern(300000));
    EXPECT_TRUE(g_rec.Logged("无法启动连接线程"));
}

// Each request speaks the protocol of its own address.
TEST_F(Download, ARedirectMayChangeTheScheme) {
    const std::string body = Pattern(300000, 5);
    FtpServer ftp({{"setup.bin", body}});
    ASSERT_TRUE(ftp.Running()) << ftp.Error();
    FaultServer server;
    p.UserName = nullptr;  // anonymous
    for (int conns : {1, 6}) {
        g_rec.Reset();
        p.Connections = conns;
        const std::string local = dir + "/via-ftp-" + std::to_string(conns);
        EXPECT_EQ(Run(server.Url("/redirect/302" + ftp.Url("/setup.bin")), local), 300000) << conns;
        EXPECT_TRUE(ReadFile(local) == body) << conns;
    }
    // A scheme the library does not speak is refused, never read from the local disk.
    g_rec.Reset();
    EXPECT_EQ(Run(server.Url("/redirect/302file:///etc/hostname"), dir + "/local"), 0);
    EXPECT_FALSE(Exists(dir + "/local"));
}

TEST_F(Download, ALinkAtTheLocalPathIsNeverFollowed) {
    FaultServer server;
    const std::string outside = dir + "/elsewhere/target.exe";
    const std::string local = dir + "/setup.exe";
    ASSERT_EQ(symlink(outside.c_str(), local.c_str()), 0);
    EXPECT_EQ(Run(server.Url("/ok/5000"), local), 5000);
    EXPECT_FALSE(Exists(outside));
    EXPECT_EQ(g_rec.Count(dl::kEventFileExists), 1) << "a dangling link is an existing entry";
    EXPECT_TRUE(ReadFile(dir + "/setup(1).exe") == Pattern(5000));
    char target[256] = {};
    ASSERT_GT(readlink(local.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), outside) << "the link itself is left alone";
}

// The descriptors a child sees: those open without close-on-exec in this process.
std::set<std::string> ChildDescriptors() {
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char sh[] = "/bin/sh", c[] = "-c", script[] = "ls /proc/$$/fd";
    char* argv[] = {sh, c, script, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    std::set<std::string> fds;
    std::istringstream in(text);
    for (std::string fd; in >> fd;) fds.insert(fd);
    return fds;
}

TEST_F(Download, AChildStartedDuringADownloadInheritsNoneOfItsDescriptors) {
    Nginx nginx({{"big", Pattern(4 * 1048576)}});
    ASSERT_TRUE(nginx.Running()) << nginx.Error();
    const std::set<std::string> before = ChildDescriptors();
    p.Connections = 16;
    const std::string url = nginx.Url("/slow/big"), local = dir + "/big";
    p.Url = url.c_str();
    p.LocalPath = local.c_str();
    ASSERT_TRUE(dl::AddTask(&d, &p));
    for (int i = 0; i < 200 && dl::DoneLength(&d) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(dl::DoneLength(&d), 0) << "the connections are open";
    EXPECT_EQ(ChildDescriptors(), before) << "no socket or file of the library reaches a child";
    dl::ReleaseDownload(&d);
    ASSERT_TRUE(g_rec.WaitEnd(5000));
}

// A stop while the task asks about an existing file: after StopTask returns, the task creates nothing more.
std::atomic<bool> g_asking{false};
std::intptr_t SlowAnswer(std::intptr_t e, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4, std::intptr_t a5) {
    if (e == dl::kEventFileExists) {
        g_asking = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return OnEvent(e, a2, a3, a4, a5);
}

TEST_F(Download, AStopWhileTheTaskStartsLeavesNoFileAndNoLength) {
    FaultServer server;
    const std::string local = dir + "/setup.exe";
    std::ofstream(local) << "old";
    const std::string url = server.Url("/ok/300000");
    p.Url = url.c_str();
    p.LocalPath = local.c_str();
    p.EventCallback = SlowAnswer;
    g_asking = false;
    ASSERT_TRUE(dl::AddTask(&d, &p));
    for (int i = 0; i < 500 && !g_asking; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(g_asking);
    std::vector<unsigned char> resume;
    EXPECT_TRUE(dl::StopTask(&d, resume, 2));
    ASSERT_TRUE(g_rec.WaitEnd(3000));
    EXPECT_EQ(g_rec.Count(dl::kEventTotalLength), 0);
    EXPECT_EQ(g_rec.Reason(), static_cast<int>(dl::EndReason::Stopped));
    EXPECT_FALSE(Exists(dir + "/setup(1).exe"));
    EXPECT_FALSE(Exists(dir + "/setup(1).exe.part"));
    EXPECT_EQ(ReadFile(local), "old");
}

}  // namespace
}  // namespace mj::test
