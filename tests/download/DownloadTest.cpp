// The download library against real servers on 127.0.0.1.
#include "download/DownloadFixture.h"

namespace mj::test {
namespace {

// Sizes around the one-piece boundary and a larger file, with 1, 6 and 200 connections.
TEST_F(Download, FilesArriveByteIdenticalWithEveryConnectionCount) {
    // 0 is an empty file, 20479, 20480 and 20481 sit one byte either side of 20480, and 3 *
    // 1048576 + 7 = 3145735 leaves a 7-byte tail past whole mebibytes.
    const std::size_t sizes[] = {0, 1, 20479, 20480, 20481, 3 * 1048576 + 7};
    std::map<std::string, std::string> files;
    // Each file's pattern is seeded with its own size, so a reply taken from the wrong file fails
    // the byte comparison.
    for (std::size_t s : sizes) files["f" + std::to_string(s)] = Pattern(s, static_cast<unsigned>(s));
    Nginx nginx(files);
    ASSERT_TRUE(nginx.Running()) << nginx.Error();
    // Every size is fetched with every count: 3 × 6 = 18 runs, including 200 connections on a
    // 0-byte file.
    for (int conns : {1, 6, 200}) {
        for (std::size_t s : sizes) {
            // Reset makes the event counts and the front and back events below belong to this run
            // alone.
            g_rec.Reset();
            p.Connections = conns;
            const std::string name = "f" + std::to_string(s);
            // The connection count in the name keeps each run off an earlier run's file, which
            // would otherwise raise the existing-file question and a renamed copy.
            const std::string local = dir + "/" + name + "-" + std::to_string(conns);
            EXPECT_EQ(Run(nginx.Url("/files/" + name), local), static_cast<std::intptr_t>(s)) << name << " " << conns;
            // Exactly one total-length event is expected, even for the empty file.
            EXPECT_EQ(g_rec.Count(dl::kEventTotalLength), 1) << name << " " << conns;
            EXPECT_EQ(g_rec.events.back().event, dl::kEventTaskEnded);
            EXPECT_EQ(g_rec.events.front().name, local);
            // The comparison uses == inside EXPECT_TRUE so that a failure does not print
            // megabyte-sized strings.
            EXPECT_TRUE(ReadFile(local) == files[name]) << name << " with " << conns << " connections";
        }
    }
}

TEST_F(Download, ServerFaultsEndTheTaskOrAreOvercome) {
    FaultServer server;
    // The stall (3000 ms) is six times the receive timeout (500 ms), so the /stall case must time
    // out and ask again before it can complete.
    server.stallMs = 3000;
    p.ReceiveTimeout = 500;
    const std::string body = Pattern(300000);
    struct Case {
        std::string path;
        int connections;
        bool completes;
        const char* logged;
        dl::EndReason reason;  // told before event 4 when the file is incomplete
    } cases[] = {
        {"/nolength/5000", 1, false, "无法获得文件大小", dl::EndReason::NoLength},
        {"/status/404", 6, false, "404", dl::EndReason::NotFound},
        {"/status/410", 6, false, "410", dl::EndReason::NotFound},
        {"/status/500", 6, false, "500", dl::EndReason::Refused},
        {"/redirect/301/ok/300000", 6, true, nullptr, {}},
        {"/redirect/302" + server.Url("/ok/300000"), 6, true, nullptr, {}},
        {"/redirect/307/ok/300000", 6, false, "307", dl::EndReason::Refused},
        {"/loop", 1, false, "重定向次数过多", dl::EndReason::Refused},
        {"/ignore-range/300000", 6, true, "单连接", {}},
        {"/drop/300000", 6, true, "提前关闭", {}},
        {"/stall/300000", 1, true, "超时", {}},
        {"/longer/300000", 6, true, nullptr, {}},
    };
    for (const auto& c : cases) {
        g_rec.Reset();
        p.Connections = c.connections;
        // &c - cases is the case's index, 0 to 11, giving each case its own output file.
        const std::string local = dir + "/out" + std::to_string(&c - cases);
        const std::intptr_t got = Run(server.Url(c.path), local);
        if (c.completes) {
            EXPECT_EQ(got, 300000) << c.path;
            EXPECT_TRUE(ReadFile(local) == body) << c.path;
        } else {
            // A failing case hands over nothing: 0 bytes and no total-length event at all.
            EXPECT_EQ(got, 0) << c.path;
            EXPECT_EQ(g_rec.Count(dl::kEventTotalLength), 0) << c.path;
            // A status that ends a connection is not retried.
            EXPECT_FALSE(g_rec.Logged("毫秒后重试")) << c.path;
        }
        // A null logged string means the case expects no particular log line.
        if (c.logged) {
            EXPECT_TRUE(g_rec.Logged(c.logged)) << c.path << " should log " << c.logged;
        }
        // Failing cases must log the early-end line, report their reason and leave no file under
        // the final name.
        if (!c.completes) {
            EXPECT_TRUE(g_rec.Logged("任务提前结束")) << c.path;
            EXPECT_EQ(g_rec.Reason(), static_cast<int>(c.reason)) << c.path;
            EXPECT_FALSE(Exists(local)) << c.path;
        } else {
            // A completed task reports reason 0 and leaves no unfinished file behind.
            EXPECT_EQ(g_rec.Reason(), 0) << c.path;
            EXPECT_FALSE(Exists(local + dl::kPartSuffix)) << c.path;
        }
    }
}

TEST_F(Download, ARefusedPortIsRetriedThenGivenUp) {
    // The port is used with nothing behind it, so every connect is refused.
    const int port = FreePort();
    const auto started = Clock::now();
    EXPECT_EQ(Run("http://127.0.0.1:" + std::to_string(port) + "/x.bin", dir + "/x.bin"), 0);
    EXPECT_EQ(g_rec.Count(dl::kEventTotalLength), 0);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(3 * 200));  // three waits between four tries
    EXPECT_TRUE(g_rec.Logged("重试次数用完"));
}

TEST_F(Download, StopEndsWithinStopWaitAndReturnsResumeData) {
    FaultServer server;
    p.SpeedLimit = 999999999;  // paced: 20480 bytes a second per connection
    p.Connections = 4;
    const std::string url = server.Url("/ok/2000000"), local = dir + "/stopped";
    p.Url = url.c_str();
    p.LocalPath = local.c_str();
    ASSERT_TRUE(dl::AddTask(&d, &p));
    // A second AddTask on an object whose task still runs must be refused.
    EXPECT_FALSE(dl::AddTask(&d, &p)) << "one task per object";
    // Waits up to 500 × 10 ms = 5 s for 3 × 20480 = 61440 bytes, so the stop lands mid-transfer.
    for (int i = 0; i < 500 && dl::DoneLength(&d) < 3 * 20480; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::int64_t done = dl::DoneLength(&d);
    EXPECT_GT(done, 0);
    // Three 0xEE bytes prove StopTask replaced the buffer: it must come back at least 4 bytes long
    // and start with "MJRS".
    std::vector<unsigned char> resume(3, 0xEE);
    const auto started = Clock::now();
    EXPECT_TRUE(dl::StopTask(&d, resume, 2));
    EXPECT_EQ(d.handle.load(), 0);
    std::size_t logs;
    {
        std::lock_guard l(g_rec.m);
        ASSERT_TRUE(g_rec.ended) << "event 4 came before StopTask returned";
        // The log count is taken now and compared after a 300 ms pause at the end.
        logs = g_rec.logs.size();
    }
    // Generous: only a stop that waits for the transfers to finish on their own must fail here.
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(p.StopWait + 5000));
    ASSERT_GE(resume.size(), 4u);
    EXPECT_EQ(std::memcmp(resume.data(), "MJRS", 4), 0);
    // The last event's a3 is the byte count written. It must cover what DoneLength saw before the
    // stop and fall short of the whole 2000000.
    const std::intptr_t written = g_rec.events.back().a3;
    EXPECT_GE(written, done);
    EXPECT_LT(written, 2000000);
    EXPECT_FALSE(Exists(local)) << "a stopped task leaves nothing under the final name";
    EXPECT_TRUE(Exists(local + dl::kPartSuffix)) << "its bytes stay in the resume data's file";
    // With the task gone, a second stop fails and both counters read 0.
    EXPECT_FALSE(dl::StopTask(&d, resume, 2)) << "no task left to stop";
    EXPECT_EQ(dl::DoneLength(&d), 0);
    EXPECT_EQ(dl::TaskSpeed(&d), 0);
    // A late callback would show here: the connections had stopped writing their lines a while ago.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard l(g_rec.m);
    EXPECT_EQ(g_rec.logs.size(), logs) << "no log line after StopTask returned";
}

// A task object that goes while its task runs stops the task first; nothing of it calls back afterwards.
TEST_F(Download, ADownloadObjectThatGoesStopsItsTaskFirst) {
    FaultServer server;
    p.SpeedLimit = 999999999;
    p.Connections = 6;
    const std::string url = server.Url("/ok/2000000"), local = dir + "/dropped";
    p.Url = url.c_str();
    p.LocalPath = local.c_str();
    {
        // The object is destroyed at the closing brace while its six connections are still
        // transferring.
        dl::Download scoped;
        ASSERT_TRUE(dl::AddTask(&scoped, &p));
        // The loop waits up to 5 s for the first bytes, so the task is running when the object
        // goes.
        for (int i = 0; i < 500 && dl::DoneLength(&scoped) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::size_t events;
    {
        std::lock_guard l(g_rec.m);
        ASSERT_TRUE(g_rec.ended) << "the task ended before its object went";
        events = g_rec.events.size();
    }
    EXPECT_EQ(g_rec.Reason(), static_cast<int>(dl::EndReason::Stopped));
    // Any event arriving after destruction would raise the count recorded above.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard l(g_rec.m);
    EXPECT_EQ(g_rec.events.size(), events);
    EXPECT_FALSE(Exists(local));
}

TEST_F(Download, PacingAllowsOneReadASecondPerConnection) {
    FaultServer server;
    p.SpeedLimit = 999999999;
    p.Connections = 1;
    const auto started = Clock::now();
    // 61440 = 3 × 20480, so a single connection needs three reads. The 1900 ms bound leaves 100 ms
    // of slack on the two one-second pauses.
    EXPECT_EQ(Run(server.Url("/ok/61440"), dir + "/paced"), 61440);
    // Three reads of 20480 bytes need at least two pauses of a second between them.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(1900));
}

TEST_F(Download, CountersAddUpAndRestartWithoutLosingBytes) {
    Nginx nginx({{"big", Pattern(4 * 1048576)}});
    ASSERT_TRUE(nginx.Running()) << nginx.Error();
    // The sum below assumes each TotalSpeed call returns the bytes counted since the previous
    // call. This first call discards what earlier tests left.
    dl::TotalSpeed();
    p.Connections = 6;
    const std::string url = nginx.Url("/slow/big"), local = dir + "/big";
    p.Url = url.c_str();
    p.LocalPath = local.c_str();
    ASSERT_TRUE(dl::AddTask(&d, &p));
    std::int64_t speedSum = 0, totalSum = 0, lastDone = 0;
    // The loop polls every 100 ms until the task ends, sampling both speeds and the done length.
    while (!g_rec.WaitEnd(100)) {
        speedSum += dl::TaskSpeed(&d);
        totalSum += dl::TotalSpeed();
        const std::int64_t done = dl::DoneLength(&d);
        // DoneLength can read 0 before the task starts, so only nonzero samples are checked for
        // never going backwards.
        if (done) {
            EXPECT_GE(done, lastDone);
            lastDone = done;
        }
    }
    // A last call collects the bytes counted after the final poll.
    totalSum += dl::TotalSpeed();
    EXPECT_EQ(totalSum, 4 * 1048576) << "every byte counted once, none lost by a restart";
    EXPECT_LE(speedSum, totalSum);
}

TEST_F(Download, AnExistingFileIsAskedAboutAndRenamedOrAbandoned) {
    FaultServer server;
    const std::string local = dir + "/setup.exe";
    // The three bytes of "old" are why the existing-file event must carry size 3.
    std::ofstream(local) << "old";
    // Left unanswered, the question renames the download to setup(1).exe and leaves the old file
    // alone.
    EXPECT_EQ(Run(server.Url("/ok/1000"), local), 1000);
    EXPECT_EQ(g_rec.Count(dl::kEventFileExists), 1);
    EXPECT_EQ(g_rec.events.front().a2, 3) << "arg2 is the existing file's size";
    EXPECT_EQ(ReadFile(local), "old");
    EXPECT_EQ(ReadFile(dir + "/setup(1).exe"), Pattern(1000));
    for (const auto& e : g_rec.events) {
        if (e.event == dl::kEventTotalLength) {
            EXPECT_EQ(e.name, dir + "/setup(1).exe");
        }
    }

    g_rec.Reset();
    // An answer of 1 to the existing-file question makes the task give up without writing.
    g_rec.answer18 = 1;
    EXPECT_EQ(Run(server.Url("/ok/1000"), local), 0);
    EXPECT_EQ(ReadFile(local), "old");
    struct stat st;
    // setup(1).exe already exists from the first half, so a rename would have produced
    // setup(2).exe. Its absence shows none happened.
    EXPECT_NE(stat((dir + "/setup(2).exe").c_str(), &st), 0);
}

TEST_F(Download, AFolderPathTakesTheAddressFileName) {
    FaultServer server;
    // A path ending in "/" takes its name from the address's last segment, here 777.
    EXPECT_EQ(Run(server.Url("/ok/777"), dir + "/"), 777);
    EXPECT_EQ(ReadFile(dir + "/777"), Pattern(777));
}

TEST_F(Download, AddTaskRefusesWhatItCannotDo) {
    const std::string local = dir + "/x";
    p.LocalPath = local.c_str();
    // The addresses cover https, an unknown scheme, no path, an empty host, a port above 65535, an
    // empty string and no scheme.
    for (const char* url : {"https://127.0.0.1/x", "gopher://127.0.0.1/x", "http://127.0.0.1", "http://:80/x",
                            "http://127.0.0.1:99999/x", "", "no scheme/x"}) {
        p.Url = url;
        EXPECT_FALSE(dl::AddTask(&d, &p)) << url;
        // A refused AddTask must leave the object without a handle.
        EXPECT_EQ(d.handle.load(), 0);
    }
    p.Url = "http://127.0.0.1/x";
    p.Flags = dl::kFlagUpload;
    EXPECT_FALSE(dl::AddTask(&d, &p)) << "uploads are refused";
    EXPECT_FALSE(dl::AddTask(nullptr, &p));
}

TEST_F(Download, FtpDownloadsInPiecesWithRestAndLogsInAnonymously) {
    const std::string body = Pattern(300000, 3);
    FtpServer ftp({{"setup.bin", body}});
    ASSERT_TRUE(ftp.Running()) << "python3-pyftpdlib is needed";
    struct Case {
        int connections, transferType;
        const char* binaryExtensions;
    } cases[] = {{1, 1, nullptr}, {6, 1, nullptr}, {6, 3, ".exe|.bin"}};
    for (const auto& c : cases) {
        g_rec.Reset();
        p.Connections = c.connections;
        p.FtpTransferType = c.transferType;
        p.BinaryExtensions = c.binaryExtensions;
        p.UserName = nullptr;  // absent: "anonymous"
        const std::string local = dir + "/ftp" + std::to_string(&c - cases);
        EXPECT_EQ(Run(ftp.Url("/setup.bin"), local), 300000) << c.connections;
        EXPECT_TRUE(ReadFile(local) == body) << c.connections << " connections, type " << c.transferType;
    }
    // A name the server does not know is refused at login, and a refused login is not retried.
    g_rec.Reset();
    p.UserName = "nobody";
    p.Password = "wrong";
    p.ConnectTimeout = p.ReceiveTimeout = 6000;  // this server answers a refused login after 3 s of silence
    EXPECT_EQ(Run(ftp.Url("/setup.bin"), dir + "/denied"), 0);
    // The check passes only if no log line contains the retry substring at all.
    EXPECT_FALSE(g_rec.Logged("重试")) << "a refused login is asked once";
}

TEST_F(Download, APathThatCannotBeWrittenEndsTheTask) {
    FaultServer server;
    // Nothing can be created under a missing directory in /proc, so opening the local file fails.
    EXPECT_EQ(Run(server.Url("/ok/5000"), "/proc/no-such-dir/file"), 0);
    EXPECT_TRUE(g_rec.Logged("无法创建本地文件"));
}

}  // namespace
}  // namespace mj::test
