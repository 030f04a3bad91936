// The self-update end to end: the real program code, the real download library, a server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <map>
#include <optional>

#include "forms/Names.h"
#include "support/Harness.h"
#include "support/Marker.h"
#include "support/TestServer.h"
#include "ui/MainWindow.h"
#include "update/Exit.h"

namespace mj::test {
namespace {

using ::testing::ExitedWithCode;

// The control name carries its own window, so callers pass only the control.
std::string Text(Harness& h, forms::ControlName control) {
    return h.toolkit.GetText(control.window, control);
}

void Click(Harness& h, forms::ControlName control) {
    // A real mouse event goes through the widget, so the program's own click handling runs just as
    // it would for a user.
    QTest::mouseClick(h.W(control.window, control), Qt::LeftButton);
}

// Notes every new text of the four labels, as a user watching the window would see them.
void WatchLabels(Harness& h, const Marker& m) {
    // Parented to the main window, so the timer goes away together with that window.
    auto* timer = new QTimer(h.W(forms::kMainWindow));
    // Held in a shared_ptr, so the map outlives this function for as long as the lambda's copy
    // lives.
    auto last = std::make_shared<std::map<std::string, std::string>>();
    QObject::connect(timer, &QTimer::timeout, [&h, m, last] {
        for (const forms::ControlName label : {forms::main::kProgressLabel, forms::main::kSizeLabel,
                                               forms::main::kSpeedLabel, forms::main::kTimeLabel}) {
            const std::string now = h.toolkit.GetText(label.window, label);
            // A text is noted only when it differs from the previous poll; since the map starts
            // with empty strings, an empty label is never noted on the first poll.
            if ((*last)[label] != now) m.Add(std::string(label) + "=" + now);
            (*last)[label] = now;
        }
    });
    // Polling every 100 ms can miss texts that change faster, so the tests only check that some
    // text of each kind appeared.
    timer->start(100);
}

bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind from position 0 can match only at the start of a line, which makes this a prefix test.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class Update : public ::testing::Test {
protected:
    // Runs before each test of this fixture; the death tests below do not use the fixture and set
    // their own settings inside the child.
    void SetUp() override { dl::SetLibrarySettings({100, 0, 16}); }
};

TEST_F(Update, TheButtonFillsTheTaskAndEachSpeedGivesItsConnections) {
    Harness h;
    StartProgram(h.platform);
    const std::string save = *App().SavePath;
    // An old file at the save path lets each pass check that the click deletes it before the task
    // starts.
    ASSERT_TRUE(h.shell.WriteWhole(save, std::vector<unsigned char>{'o', 'l', 'd'}));
    // A port from FreePort has nothing listening on it, so every task below fails to connect.
    App().UpdateUrl = "http://127.0.0.1:" + std::to_string(FreePort()) + "/ljxz/vorb_ins_all.exe";
    const int values[] = {200, 120, 60, 20, 6};
    // The indices are visited out of order so that each pass changes the selection; values[index]
    // gives the connections expected for a list position, e.g. index 3 gives 20.
    for (int index : {1, 0, 2, 3, 4}) {
        qobject_cast<QComboBox*>(h.W(forms::kMainWindow, forms::main::kSpeedList))->setCurrentIndex(index);
        Click(h, forms::main::kUpdateButton);
        // The parameters are read right after the click, before the failed connection ends the
        // task.
        const dl::TaskParam& p = App().UpdateTask->Param();
        EXPECT_EQ(p.Connections, values[index]);
        EXPECT_EQ(p.Flags, 4096);
        EXPECT_STREQ(p.Url, App().UpdateUrl->c_str());
        EXPECT_STREQ(p.LocalPath, save.c_str());
        EXPECT_EQ(p.SpeedLimit, 999999999);
        EXPECT_EQ(p.StopWait, 1000);
        EXPECT_EQ(p.ConnectTimeout, 5000);
        EXPECT_EQ(p.SendTimeout, 5001);
        EXPECT_EQ(p.ReceiveTimeout, 10000);
        EXPECT_EQ(p.BlockSize, 20480);
        EXPECT_EQ(p.UploadBlockSize, 1024);
        EXPECT_STREQ(p.UserName, "");
        EXPECT_STREQ(p.Password, "");
        EXPECT_STREQ(p.BinaryExtensions, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
        EXPECT_EQ(p.ProxyServer, nullptr);
        EXPECT_FALSE(h.W(forms::kMainWindow, forms::main::kUpdateButton)->isEnabled());
        EXPECT_FALSE(h.shell.Exists(save)) << "the old file is deleted before the task starts";
        // The server is down: the program says so and offers the button again.
        ASSERT_TRUE(WaitFor([&] { return h.W(forms::kMainWindow, forms::main::kUpdateButton)->isEnabled(); }, 5000));
        EXPECT_EQ(Text(h, forms::main::kProgressLabel), "下载失败");
        EXPECT_EQ(Text(h, forms::main::kSizeLabel), "无法连接下载服务器");
        EXPECT_EQ(Text(h, forms::main::kUpdateButton), "下载更新");
        EXPECT_EQ(h.toolkit.Position(forms::kMainWindow, forms::main::kProgressBar), 0);
    }
    // Across all five failed attempts, no file may have been opened.
    EXPECT_TRUE(h.Opened(0, 0).empty()) << "nothing is opened after a failure";
}

// A folder of the installer's name is none of ours: it stays, and the library saves beside it as "(1)".
TEST(UpdateDeathTest, AFolderAtTheSavePathIsLeftAlone) {
    const Marker m("update-folder");
    m.Reset();
    EXPECT_EXIT(
        {
            Harness h;
            FaultServer server;
            StartProgram(h.platform);
            m.Add("save=" + *App().SavePath);
            QDir().mkpath(QString::fromStdString(*App().SavePath));
            h.toolkit.RegisterCleanup([m] {
                // The clean-up notes the file the library actually wrote, which here is not
                // SavePath.
                m.Add("written=" + App().WrittenFile.value_or(""));
                ReleaseApplication();
            });
            App().UpdateUrl = server.Url("/ok/1000");
            Click(h, forms::main::kUpdateButton);
            h.toolkit.RunEventLoop();
            std::_Exit(3);
        },
        ExitedWithCode(0), "");
    const std::vector<std::string> lines = m.Lines();
    // Exactly two lines: the save path noted at start, then the written file noted by the
    // clean-up.
    ASSERT_EQ(lines.size(), 2u);
    // substr(5) drops the "save=" prefix.
    const std::string save = lines[0].substr(5);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(save)).isDir());
    // "(1)" goes before the last four characters, e.g. "/d/vorb_ins_all.exe" becomes
    // "/d/vorb_ins_all(1).exe".
    EXPECT_EQ(lines[1], "written=" + save.substr(0, save.size() - 4) + "(1).exe");
}

// The user is told why, in words that fit the label; nothing of the failed download stays behind.
TEST_F(Update, AFailureNamesItsReason) {
    Harness h;
    FaultServer server;
    StartProgram(h.platform);
    // Each URL makes the download fail in a different way; several causes share one text, e.g. 404
    // and 410, and 403 and 500.
    struct Case {
        std::string url;
        const char* text;
    } cases[] = {
        {server.Url("/status/404"), "服务器上没有此文件"},
        {server.Url("/status/410"), "服务器上没有此文件"},
        {server.Url("/status/403"), "服务器拒绝了下载"},
        {server.Url("/status/500"), "服务器拒绝了下载"},
        {server.Url("/changes/2/300000"), "文件在下载中被更改"},
        {server.Url("/nolength/1000"), "无法获得文件大小"},
        {"http://127.0.0.1:" + std::to_string(FreePort()) + "/setup.exe", "无法连接下载服务器"},
    };
    // The reason's pixel width in the label's own font must not exceed the label's width.
    QFontMetrics metrics(h.W(forms::kMainWindow, forms::main::kSizeLabel)->font());
    for (const auto& c : cases) {
        App().UpdateUrl = c.url;
        Click(h, forms::main::kUpdateButton);
        // The button is enabled again only once the task has ended, so this waits for the failure
        // itself.
        ASSERT_TRUE(WaitFor([&] { return h.W(forms::kMainWindow, forms::main::kUpdateButton)->isEnabled(); }, 5000))
            << c.url;
        EXPECT_EQ(Text(h, forms::main::kProgressLabel), "下载失败") << c.url;
        EXPECT_EQ(Text(h, forms::main::kSizeLabel), c.text) << c.url;
        EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(c.text)),
                  h.W(forms::kMainWindow, forms::main::kSizeLabel)->width());
        const std::string save = *App().SavePath;
        // The partial file of the failed download must be gone after every case.
        EXPECT_FALSE(h.shell.Exists(save + dl::kPartSuffix)) << c.url;
    }
}

TEST_F(Update, AMissingDesktopFolderIsNamedAsTheReason) {
    Harness h;
    FaultServer server;
    StartProgram(h.platform);
    // The desktop is removed after start-up, so SavePath now points into a folder that no longer
    // exists.
    QDir(QString::fromStdString(*h.shell.desktop.value())).removeRecursively();
    App().UpdateUrl = server.Url("/ok/1000");
    Click(h, forms::main::kUpdateButton);
    ASSERT_TRUE(WaitFor([&] { return h.W(forms::kMainWindow, forms::main::kUpdateButton)->isEnabled(); }, 5000));
    EXPECT_EQ(Text(h, forms::main::kProgressLabel), "下载失败");
    EXPECT_EQ(Text(h, forms::main::kSizeLabel), "桌面文件夹不存在");
}

TEST_F(Update, WithoutAutoRunTheButtonOffersTheNewVersion) {
    Harness h;
    FaultServer server;
    StartProgram(h.platform);
    // With auto-run off, a finished download is not opened; the button offers to run it instead.
    App().AutoRunAfterDownload = 0;
    App().UpdateUrl = server.Url("/status/404");
    Click(h, forms::main::kUpdateButton);
    ASSERT_TRUE(WaitFor([&] { return h.W(forms::kMainWindow, forms::main::kUpdateButton)->isEnabled(); }, 5000));
    EXPECT_EQ(Text(h, forms::main::kProgressLabel), "下载失败");
    EXPECT_EQ(Text(h, forms::main::kSizeLabel), "服务器上没有此文件");

    App().UpdateUrl = server.Url("/ok/30000");
    Click(h, forms::main::kUpdateButton);  // a second click after a failure downloads
    ASSERT_TRUE(WaitFor([&] { return Text(h, forms::main::kUpdateButton) == "运行新版本"; }, 10000));
    EXPECT_TRUE(h.W(forms::kMainWindow, forms::main::kUpdateButton)->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Text(h, forms::main::kProgressLabel) == "已完成:100%"; }, 3000));
    // 30000 bytes is shown as 0.03M.
    EXPECT_EQ(Text(h, forms::main::kSizeLabel), "文件大小:0.03M");
    EXPECT_EQ(Text(h, forms::main::kTimeLabel).rfind("总耗时:", 0), 0u);
    EXPECT_EQ(h.toolkit.Tray("MainWindow")->toolTip().toStdString(), "已完成:100%");
    // Both timers must stop once the download is complete.
    EXPECT_FALSE(h.W(forms::kMainWindow)->findChild<QTimer*>(forms::main::kProgressTimer.name)->isActive());
    EXPECT_FALSE(h.W(forms::kMainWindow)->findChild<QTimer*>(forms::main::kLabelsTimer.name)->isActive());

    // The tick is kept so the test can show that the next press opens the file instead of starting
    // a new task.
    const std::int64_t tick = App().StartTick;
    Click(h, forms::main::kUpdateButton);
    // The press opens the saved file and hides the window.
    EXPECT_EQ(h.Opened(1), std::vector<std::string>{*App().SavePath});
    EXPECT_FALSE(h.W(forms::kMainWindow)->isVisible());
    EXPECT_EQ(App().StartTick, tick) << "no new task";
    // After completion the downloader's handle reads 0.
    EXPECT_EQ(App().Downloader->handle.load(), 0);
}

TEST(UpdateDeathTest, ACompleteDownloadOpensTheWrittenFileAndEnds) {
    const Marker m("update-ok");
    m.Reset();
    EXPECT_EXIT(
        {
            dl::SetLibrarySettings({100, 3, 16});
            Harness h;
            FaultServer server;
            StartProgram(h.platform);
            m.Add("record=" + h.recordFile);
            m.Add("save=" + *App().SavePath);
            h.toolkit.RegisterCleanup([m] {
                m.Add("cleanup");
                ReleaseApplication();
            });
            WatchLabels(h, m);
            qobject_cast<QComboBox*>(h.W(forms::kMainWindow, forms::main::kSpeedList))
                ->setCurrentIndex(2);  // 60 connections
            App().UpdateUrl = server.Url("/ok/3000000");
            Click(h, forms::main::kUpdateButton);
            h.toolkit.RunEventLoop();
            std::_Exit(3);
        },
        ExitedWithCode(0), "");
    const std::vector<std::string> lines = m.Lines();
    ASSERT_GE(lines.size(), 2u);
    // substr(7) drops "record=" and substr(5) drops "save="; the first two lines are always these
    // two notes.
    const std::string record = lines[0].substr(7), save = lines[1].substr(5);
    EXPECT_TRUE(AnyStartsWith(lines, std::string(forms::main::kSizeLabel) + "=正在连接下载服务器..."));
    EXPECT_TRUE(AnyStartsWith(lines, std::string(forms::main::kProgressLabel) + "=已下载:"));
    EXPECT_TRUE(AnyStartsWith(lines, std::string(forms::main::kSizeLabel) + "=进度："));
    EXPECT_TRUE(AnyStartsWith(lines, std::string(forms::main::kSpeedLabel) + "=速度："));
    EXPECT_TRUE(AnyStartsWith(lines, std::string(forms::main::kTimeLabel) + "=剩余时间:"));
    // The clean-up ran exactly once, even with the label watcher and the auto-run end.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "cleanup"), 1);
    QFile saved(QString::fromStdString(save));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file must hold exactly the bytes of Pattern(3000000).
    EXPECT_TRUE(saved.readAll().toStdString() == Pattern(3000000));
    // A fresh harness in the parent is pointed at the child's record file to read what the child
    // opened.
    setenv("MJ_RECORD_FILE", record.c_str(), 1);
    Harness reader;
    reader.recordFile = record;
    EXPECT_EQ(reader.Opened(1), std::vector<std::string>{save});
}

TEST(UpdateDeathTest, StoppingThroughTheExitQuestionOpensNothing) {
    const Marker m("update-stop");
    m.Reset();
    EXPECT_EXIT(
        {
            Harness h;
            FaultServer server;
            StartProgram(h.platform);
            m.Add("record=" + h.recordFile);
            m.Add("save=" + *App().SavePath);
            h.toolkit.RegisterCleanup([m] {
                m.Add("cleanup");
                ReleaseApplication();
            });
            qobject_cast<QComboBox*>(h.W(forms::kMainWindow, forms::main::kSpeedList))
                ->setCurrentIndex(4);  // 6 paced connections
            App().UpdateUrl = server.Url("/ok/5000000");
            Click(h, forms::main::kUpdateButton);
            if (!WaitFor([&] { return h.toolkit.Position(forms::kMainWindow, forms::main::kProgressBar) > 0; }, 30000))
                std::_Exit(4);
            AnswerNextBox(QMessageBox::Ok);
            ExitProgram();
            std::_Exit(3);
        },
        ExitedWithCode(0), "");
    const std::vector<std::string> lines = m.Lines();
    // Three lines: record, save and clean-up; no label watcher runs here.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "cleanup");
    // The half-second wait gives an open that was started just before the end time to leave its
    // record.
    QTest::qWait(500);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(lines[0].substr(7)))) << "nothing was opened";
    const QString save = QString::fromStdString(lines[1].substr(5));
    EXPECT_FALSE(QFile::exists(save + ".part")) << "the unfinished file went with the program";
    EXPECT_FALSE(QFile::exists(save));
}

// The installer runs only with a valid signature by the key the program trusts; nginx serves the installer and
// what lies beside it. Every refusal names its cause, runs nothing and leaves no installer behind.
TEST_F(Update, OnlyAnInstallerSignedByTheTrustedKeyRuns) {
    // A second seed, Pattern(200000, 4), gives the different bytes used by the "other bytes" case.
    const std::string installer = Pattern(200000, 3);
    const std::string good = MinisignSignature(MJ_TEST_SIGNING_KEY, installer, "mijutong 1.7");
    ASSERT_FALSE(good.empty()) << "minisign could not sign";
    // Another maker's key, made now.
    const std::string keys = MakeTempFolder("mj-otherkey");
    // Makes a second key pair without a password in the temporary folder, for the "another key"
    // case.
    ASSERT_EQ(std::system(
                  ("/usr/bin/minisign -G -W -f -p '" + keys + "/other.pub' -s '" + keys + "/other.key' >/dev/null 2>&1")
                      .c_str()),
              0);
    std::string badComment = good;
    // The replacement has the same length, so the signature file keeps its format and only the
    // comment check can refuse it.
    badComment.replace(badComment.find("mijutong 1.7"), 12, "mijutong 9.9");
    struct Case {
        const char* what;
        std::optional<std::string> signature;  // none: nothing is published beside the installer
        const char* text;                      // empty: the installer is offered and runs
    } cases[] = {
        {"valid", good, ""},
        {"no signature", std::nullopt, "找不到签名，未安装"},
        {"malformed", std::string("untrusted comment: x\nnot base64\n"), "签名格式无效，未安装"},
        {"another key", MinisignSignature(keys + "/other.key", installer), "签名密钥不符，未安装"},
        {"other bytes", MinisignSignature(MJ_TEST_SIGNING_KEY, Pattern(200000, 4)), "安装包签名无效，未安装"},
        {"altered trusted comment", badComment, "签名注释已改动，未安装"},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files{{"setup.exe", installer}};
        // The signature is published beside the installer only when the case has one.
        if (c.signature) files["setup.exe.minisig"] = *c.signature;
        Nginx nginx(files);
        ASSERT_TRUE(nginx.Running()) << nginx.Error();
        // A new harness for each case, so every case starts from a freshly started program.
        Harness h;
        StartProgram(h.platform);
        App().AutoRunAfterDownload = 0;
        App().UpdateUrl = nginx.Url("/files/setup.exe");
        Click(h, forms::main::kUpdateButton);
        ASSERT_TRUE(WaitFor([&] { return h.W(forms::kMainWindow, forms::main::kUpdateButton)->isEnabled(); }, 10000))
            << c.what;
        const std::string save = *App().SavePath;
        // An empty text marks the valid case, which must offer the installer, open it and skip the
        // refusal checks.
        if (!*c.text) {
            EXPECT_EQ(Text(h, forms::main::kUpdateButton), "运行新版本");
            Click(h, forms::main::kUpdateButton);
            EXPECT_EQ(h.Opened(1), std::vector<std::string>{save});
            EXPECT_FALSE(h.shell.Exists(save + ".minisig")) << "the signature file goes once it is read";
            continue;
        }
        // Every refusal shows the same progress text, with its cause in the size label and the
        // tray tooltip.
        EXPECT_EQ(Text(h, forms::main::kProgressLabel), "未安装") << c.what;
        EXPECT_EQ(Text(h, forms::main::kSizeLabel), c.text) << c.what;
        EXPECT_EQ(h.toolkit.Tray(forms::kMainWindow)->toolTip().toStdString(), c.text) << c.what;
        EXPECT_EQ(Text(h, forms::main::kUpdateButton), "下载更新") << c.what;
        QFontMetrics metrics(h.W(forms::kMainWindow, forms::main::kSizeLabel)->font());
        EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(c.text)),
                  h.W(forms::kMainWindow, forms::main::kSizeLabel)->width());
        // After a refusal, neither the installer, its partial file nor its signature may remain.
        for (const std::string& left : {save, save + dl::kPartSuffix, save + ".minisig"})
            EXPECT_FALSE(h.shell.Exists(left)) << c.what << ": " << left << " is left";
        EXPECT_TRUE(h.Opened(1, 300).empty()) << c.what;
    }
    // Removes the temporary key folder made above.
    std::system(("rm -rf '" + keys + "'").c_str());
}

// An installer that changes between the check and the user's press is not run.
TEST_F(Update, AnInstallerChangedAfterItsCheckIsRefused) {
    Harness h;
    FaultServer server;
    StartProgram(h.platform);
    App().AutoRunAfterDownload = 0;
    App().UpdateUrl = server.Url("/ok/30000");
    Click(h, forms::main::kUpdateButton);
    // The download must have passed its check before the file is altered.
    ASSERT_TRUE(WaitFor([&] { return Text(h, forms::main::kUpdateButton) == "运行新版本"; }, 10000));
    const std::string save = *App().SavePath;
    {
        QFile f(QString::fromStdString(save));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // One byte at offset 100 is overwritten after the check, so the file no longer matches
        // what was verified.
        f.seek(100);
        f.write("X");
    }
    Click(h, forms::main::kUpdateButton);
    // The press checks the file again and refuses, deletes it and offers the download again.
    EXPECT_EQ(Text(h, forms::main::kSizeLabel), "验证后被改动，未安装");
    EXPECT_EQ(Text(h, forms::main::kUpdateButton), "下载更新");
    EXPECT_FALSE(h.shell.Exists(save));
    EXPECT_TRUE(h.Opened(1, 300).empty());
}

}  // namespace
}  // namespace mj::test
