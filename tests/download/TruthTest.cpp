// The download library against servers that behave as real ones do: FTP files replaced mid-way, credentials in
// the address, Retry-After of 0 or a date, replies cut short, and local folders that go away. What it hands
// over is the file, and what it says is true, in Chinese.
#include <dirent.h>
#include <unistd.h>

#include "download/DownloadFixture.h"

namespace mj::test {
namespace {

// The FTP server's file is replaced by another client while the task runs.
TEST_F(Download, FtpNoticesAFileReplacedDuringTheDownload) {
    const std::string first = Pattern(300000, 1);
    const struct {
        const char* what;
        std::vector<std::string> replacements;  // put in place one after the other while the task runs
        bool completes;
    } cases[] = {
        {"by a larger file", {Pattern(400000, 2)}, true},
        {"by a smaller file", {Pattern(200000, 3)}, true},
        {"twice", {Pattern(400000, 2), Pattern(350000, 4)}, false},
    };
    for (const auto& c : cases) {
        // Each transfer is broken off after 64 KiB, so that the connections ask again while the file changes.
        FtpServer ftp({{"setup.bin", first}}, "", "", 65536);
        ASSERT_TRUE(ftp.Running()) << ftp.Error();
        g_rec.Reset();
        p.Connections = 4;
        p.SpeedLimit = 999999999;  // paced: one read of 20480 bytes a second per connection
        p.UserName = nullptr;
        const std::string local = dir + "/ftp" + std::to_string(&c - cases), url = ftp.Url("/setup.bin");
        p.Url = url.c_str();
        p.LocalPath = local.c_str();
        const auto started = Clock::now();
        ASSERT_TRUE(dl::AddTask(&d, &p));
        for (const std::string& next : c.replacements) {
            // Replaced once the task has bytes of the file it knows; MDTM counts whole seconds.
            const std::int64_t before = dl::DoneLength(&d);
            for (int i = 0; i < 200 && dl::DoneLength(&d) <= before + 20480; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            ftp.Replace("setup.bin", next);
        }
        ASSERT_TRUE(g_rec.WaitEnd(120000)) << c.what << ": a task ends, whatever the server does";
        std::lock_guard l(g_rec.m);
        const std::intptr_t got = g_rec.events.back().a3;
        if (c.completes) {
            EXPECT_EQ(got, static_cast<std::intptr_t>(c.replacements.back().size())) << c.what;
            EXPECT_TRUE(ReadFile(local) == c.replacements.back()) << c.what << ": the new file, whole";
        } else {
            EXPECT_FALSE(Exists(local)) << c.what;
            bool changed = false;
            for (const auto& e : g_rec.events)
                changed |= e.event == dl::kEventEndReason && e.a3 == static_cast<int>(dl::EndReason::Changed);
            EXPECT_TRUE(changed) << c.what;
        }
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(100)) << c.what;
        for (int i = 0; i < 100 && d.handle.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A server that refuses REST refuses every piece but the first for good: the task ends short at once, with the
// reason, instead of asking again for ever.
TEST_F(Download, AnFtpServerThatRefusesRestEndsTheTaskInBoundedTime) {
    FtpServer ftp({{"setup.bin", Pattern(300000, 2)}}, "", "", 0, true);
    ASSERT_TRUE(ftp.Running()) << ftp.Error();
    dl::SetLibrarySettings({5000, 999, 16});  // the library's own retry settings
    p.UserName = nullptr;
    p.Connections = 4;
    const std::string local = dir + "/norest";
    const auto started = Clock::now();
    EXPECT_LT(Run(ftp.Url("/setup.bin"), local, 60000), 300000);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30)) << "no retry wait";
    EXPECT_EQ(g_rec.Reason(), static_cast<int>(dl::EndReason::Refused));
    EXPECT_TRUE(g_rec.Logged("服务器不能从中间续传"));
    EXPECT_FALSE(Exists(local));
}

TEST_F(Download, CredentialsInTheAddressNeverReachAnotherServerOrTheLog) {
    FaultServer first, second;
    const std::string path = "/redirect/302" + second.Url("/ok/300000");
    const std::string url = "http://alice:s3cret@" + first.Url(path).substr(7);
    p.Connections = 4;
    EXPECT_EQ(Run(url, dir + "/f"), 300000);
    std::vector<std::string> referers = first.Referers();
    const std::vector<std::string> more = second.Referers();
    referers.insert(referers.end(), more.begin(), more.end());
    ASSERT_GE(referers.size(), 2u);
    const std::string plain = first.Url(path);
    for (const std::string& r : referers)
        EXPECT_EQ(r, plain.substr(0, plain.rfind('/'))) << "the address up to its last /, without user information";
    std::lock_guard l(g_rec.m);
    bool masked = false;
    for (const std::string& line : g_rec.logs) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        masked |= line.find("alice:***@") != std::string::npos;
    }
    EXPECT_TRUE(masked) << "the address is logged with its password masked";
}

TEST_F(Download, FtpLogsInWithTheAddresssCredentials) {
    const std::string body = Pattern(100000, 5);
    FtpServer ftp({{"f.bin", body}}, "alice", "pw");
    ASSERT_TRUE(ftp.Running()) << ftp.Error();
    const std::string url = "ftp://alice:pw@" + ftp.Url("/f.bin").substr(6);
    for (const char* userName : {"", static_cast<const char*>(nullptr)}) {
        g_rec.Reset();
        p.UserName = userName;
        p.Connections = 3;
        const std::string local = dir + "/f" + (userName ? "1" : "2");
        EXPECT_EQ(Run(url, local), 100000) << (userName ? "empty" : "absent") << " UserName";
        EXPECT_TRUE(ReadFile(local) == body);
    }
}

TEST_F(Download, RetryAfterIsNeverSoonerThanASecondAndMayBeADate) {
    FaultServer server;
    dl::SetLibrarySettings({200, 10, 16});
    p.Connections = 1;
    const struct {
        const char* path;
        int atLeastMs;
    } cases[] = {
        {"/retry-after/0/3/100000", 2900},  // three refusals, each waited out for a second
        {"/retry-after/date3/1/100000", 1900},
    };
    for (const auto& c : cases) {
        g_rec.Reset();
        const auto started = Clock::now();
        EXPECT_EQ(Run(server.Url(c.path), dir + "/r" + std::to_string(&c - cases)), 100000) << c.path;
        EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(c.atLeastMs)) << c.path;
    }
}

// Replies that bring data and then end short: the connection asks again at once, without the retry wait.
TEST_F(Download, RepliesCutShortAfterTheirDataAreAskedForAgainAtOnce) {
    FaultServer server;
    dl::SetLibrarySettings({5000, 999, 16});
    for (const auto& [path, connections] : {std::pair{"/cut/1000000", 8}, std::pair{"/short-206/300000", 2}}) {
        g_rec.Reset();
        p.Connections = connections;
        const std::string local = dir + "/c" + std::to_string(connections);
        EXPECT_EQ(Run(server.Url(path), local, 60000), std::stoll(std::string(path).substr(path[1] == 'c' ? 5 : 11)))
            << path;
        EXPECT_TRUE(ReadFile(local) == Pattern(std::stoul(std::string(path).substr(path[1] == 'c' ? 5 : 11))));
        EXPECT_EQ(g_rec.CountLogged("毫秒后重试"), 0) << path << ": no connection waited";
    }
}

// Reasons a user may read: true, in Chinese, with the file's name where a file is meant.
TEST_F(Download, EveryReasonIsTrueAndInChinese) {
    FaultServer server;
    auto english = [](const std::string& s) {
        int letters = 0;
        for (unsigned char ch : s) letters = std::isalpha(ch) ? letters + 1 : 0;
        return letters >= 6 && s.find("http") == std::string::npos;  // a word of system text
    };
    {
        // The folder goes while the task writes into it.
        const std::string folder = dir + "/gone";
        mkdir(folder.c_str(), 0755);
        p.Connections = 2;
        p.SpeedLimit = 999999999;
        const std::string url = server.Url("/ok/200000"), local = folder + "/f.bin";
        p.Url = url.c_str();
        p.LocalPath = local.c_str();
        ASSERT_TRUE(dl::AddTask(&d, &p));
        for (int i = 0; i < 200 && dl::DoneLength(&d) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::system(("rm -rf '" + folder + "'").c_str());
        ASSERT_TRUE(g_rec.WaitEnd(30000));
        EXPECT_EQ(g_rec.Reason(), static_cast<int>(dl::EndReason::LocalFile));
        std::lock_guard l(g_rec.m);
        bool said = false;
        for (const std::string& line : g_rec.logs) {
            EXPECT_FALSE(english(line)) << line;
            EXPECT_EQ(line.find("替换"), std::string::npos) << "nothing was replaced: " << line;
            said |= line.find("文件夹") != std::string::npos;
        }
        EXPECT_TRUE(said) << "the log says the folder is gone";
        p.SpeedLimit = 0;
    }
    for (int i = 0; i < 100 && d.handle.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        g_rec.Reset();
        const std::string local = dir + "/no-such-folder/f.bin";
        EXPECT_EQ(Run(server.Url("/ok/5000"), local), 0);
        std::lock_guard l(g_rec.m);
        bool named = false;
        for (const std::string& line : g_rec.logs) {
            EXPECT_FALSE(english(line)) << line;
            named |= line.find("无法创建本地文件 " + local + ".part") != std::string::npos;
        }
        EXPECT_TRUE(named) << "the line names the file";
    }
}

TEST_F(Download, AMissingNetworkLibraryIsNamedAsTheReason) {
    FaultServer server;
    dl::testing::UseCurlLibrary("libcurl-that-is-not-installed.so.4");
    EXPECT_EQ(Run(server.Url("/ok/1000"), dir + "/x"), 0);
    dl::testing::UseCurlLibrary("libcurl.so.4");
    EXPECT_EQ(g_rec.Reason(), static_cast<int>(dl::EndReason::NoLibrary));
    EXPECT_TRUE(g_rec.Logged("无法加载下载组件 libcurl"));
    EXPECT_EQ(server.Requests(), 0);
    g_rec.Reset();
    EXPECT_EQ(Run(server.Url("/ok/1000"), dir + "/y"), 1000) << "found again once it is there";
}

// An unfinished file that an earlier run left (it ended before its task did) is nobody's: the next download of
// the same file takes its name. One that a running task holds is never touched.
TEST_F(Download, AnEarlierRunsUnfinishedFileIsReplacedAndARunningTasksIsNot) {
    FaultServer server;
    const std::string local = dir + "/setup.exe";
    std::ofstream(local + dl::kPartSuffix) << std::string(5000, 'x');
    EXPECT_EQ(Run(server.Url("/ok/300000"), local), 300000);
    EXPECT_TRUE(ReadFile(local) == Pattern(300000)) << "under the name itself, not setup(1).exe";
    EXPECT_FALSE(Exists(local + dl::kPartSuffix));
    EXPECT_FALSE(Exists(dir + "/setup(1).exe"));
    EXPECT_EQ(g_rec.Count(dl::kEventFileExists), 0) << "nothing stood in the way";
}

TEST_F(Download, AnAddressWithSpacesIsEncodedAsABrowserWould) {
    const std::string body = Pattern(50000, 9);
    Nginx nginx({{"my setup.bin", body}});
    ASSERT_TRUE(nginx.Running()) << nginx.Error();
    p.Connections = 2;
    EXPECT_EQ(Run(nginx.Url("/files/my setup.bin"), dir + "/"), 50000);
    EXPECT_TRUE(ReadFile(dir + "/my setup.bin") == body) << "the name the address means";
    EXPECT_FALSE(g_rec.Logged("代码 3"));
}

}  // namespace
}  // namespace mj::test
