// Start-up, the created event, the save path and the ways the process ends.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <thread>

#include "forms/Names.h"
#include "resources/Blocks.h"
#include "support/Harness.h"
#include "support/Marker.h"
#include "update/SavePath.h"

namespace mj::test {
namespace {

using ::testing::ExitedWithCode;

// Registers a clean-up that notes whether it ran on the GUI thread, then runs the real one.
void NoteCleanup(Harness& h, const Marker& m) {
    // The id is taken here, on the thread that runs the test body, so the clean-up can later
    // compare the thread it actually runs on against it.
    const auto gui = std::this_thread::get_id();
    // The marker is captured by value, so the clean-up does not depend on this function's frame
    // still existing when it runs at the end of the process.
    h.toolkit.RegisterCleanup([m, gui] {
        m.Add(std::this_thread::get_id() == gui ? "cleanup on gui thread" : "cleanup off gui thread");
        // The real release still follows the note, so noting the thread does not replace the
        // program's own clean-up.
        ReleaseApplication();
    });
}

// StartProgram returns only after the created event has run, so every field, text and tray value
// below is already set without the event loop ever running.
TEST(Startup, CreatedEventCompletesBeforeTheLoop) {
    Harness h;
    StartProgram(h.platform);
    AppState& a = App();
    EXPECT_EQ(a.UpdateUrl, "http://down.mijutong.example/ljxz/vorb_ins_all.exe");
    // The save path is the desktop folder with the last segment of UpdateUrl appended, as the
    // DeriveSavePath cases below trace.
    EXPECT_EQ(a.SavePath, *h.shell.desktop.value() + "vorb_ins_all.exe");
    EXPECT_EQ(a.AutoRunAfterDownload, 1);
    EXPECT_EQ(h.toolkit.GetText(forms::kMainWindow, forms::main::kVersionBox),
              "版本V1.6 新版本下载完毕后软件自动保存在桌面");
    // ASSERT rather than EXPECT, because the next three lines dereference the tray pointer.
    ASSERT_NE(h.toolkit.Tray("MainWindow"), nullptr);
    EXPECT_EQ(h.toolkit.Tray("MainWindow")->toolTip().toStdString(), "觅剧搜软件V1.6");
    EXPECT_FALSE(h.toolkit.Tray("MainWindow")->icon().isNull());
    EXPECT_FALSE(h.W("MainWindow")->windowIcon().isNull());
    EXPECT_TRUE(h.W("MainWindow")->isVisible());
}

TEST(Startup, ProgramIconIsAValidIconFile) {
    const auto icon = blocks::ProgramIcon();
    ASSERT_EQ(icon.size(), 3262u);
    // Only the leading bytes are compared here; the decode below checks that the rest is usable.
    const unsigned char head[] = {0, 0, 1, 0, 1, 0, 32, 32};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), icon.begin()));
    const QImage img = platform::qt::DecodeIcon(icon);
    EXPECT_EQ(img.size(), QSize(32, 32));
    // A corrupt or cut icon decodes to nothing rather than reading past its end.
    EXPECT_TRUE(platform::qt::DecodeIcon(icon.first(100)).isNull());
}

// Each case stands in a desktop folder and expects the last URL segment appended, e.g. "/" becomes
// "/vorb_ins_all.exe", except "/media/my.files/", which the test expects to be kept as it is,
// while a dot in an earlier folder, as in "/a.b/Desktop/", does not stop the append.
TEST(DeriveSavePath, CompletesAFolderAndKeepsAFile) {
    Harness h;
    struct Case {
        const char* desktop;
        const char* want;
    } cases[] = {
        {"/home/user/桌面/", "/home/user/桌面/vorb_ins_all.exe"},
        {"/home/用户/Desktop/", "/home/用户/Desktop/vorb_ins_all.exe"},
        {"/", "/vorb_ins_all.exe"},
        {"/media/my.files/", "/media/my.files/"},
        {"/a.b/Desktop/", "/a.b/Desktop/vorb_ins_all.exe"},
    };
    for (const auto& c : cases) {
        // UpdateUrl is reset on each pass because DeriveSavePath takes the file name from it.
        App().UpdateUrl = "http://down.mijutong.example/ljxz/vorb_ins_all.exe";
        App().SavePath = c.desktop;
        DeriveSavePath();
        EXPECT_EQ(App().SavePath, c.want) << c.desktop;
    }
}

TEST(DeriveSavePathDeathTest, NoDesktopIsAFatalStopWithoutCleanup) {
    const Marker m("nodesktop");
    m.Reset();
    // The box is answered with Ok in advance so the fatal stop does not wait on a user, and the
    // child's stderr must match the message text.
    EXPECT_EXIT(
        {
            Harness h;
            h.shell.desktop = std::optional<std::string>();
            AnswerNextBox(QMessageBox::Ok);
            h.toolkit.RegisterCleanup([m] { m.Add("cleanup"); });
            InitApplication();
            StartProgram(h.platform);
        },
        ExitedWithCode(255), "数组成员引用下标必须大于等于1");
    // The marker is read in the parent after the child has exited; an empty result shows that the
    // clean-up registered in the child never ran.
    EXPECT_TRUE(m.Lines().empty());
}

TEST(EndSequenceDeathTest, EndFromAnotherThreadRunsCleanupOnceOnTheGuiThread) {
    const Marker m("otherthread");
    m.Reset();
    // Two threads ask for the end while the loop runs; std::_Exit(3) makes a loop that merely
    // returns fail the exit-code check.
    EXPECT_EXIT(
        {
            Harness h;
            StartProgram(h.platform);
            NoteCleanup(h, m);
            std::thread([] { Sys().process.EndProgram(0); }).detach();
            std::thread([] { Sys().process.EndProgram(0); }).detach();  // a second request starts nothing
            h.toolkit.RunEventLoop();
            std::_Exit(3);
        },
        ExitedWithCode(0), "");
    // Exactly one line shows that the clean-up ran once, and on the GUI thread, although both
    // requests came from other threads.
    EXPECT_EQ(m.Lines(), std::vector<std::string>{"cleanup on gui thread"});
}

TEST(EndSequenceDeathTest, FatalErrorExits255WithoutCleanup) {
    const Marker m("fatal");
    m.Reset();
    BoxSeen seen;
    // FatalError is posted with a zero-delay timer, so it runs inside the event loop, and the box
    // it shows is answered with Ok.
    EXPECT_EXIT(
        {
            Harness h;
            h.toolkit.RegisterCleanup([m] { m.Add("cleanup"); });
            AnswerNextBox(QMessageBox::Ok, &seen);
            QTimer::singleShot(0, [&] { h.toolkit.FatalError("载入启动窗口失败"); });
            h.toolkit.RunEventLoop();
        },
        ExitedWithCode(255), "错误: 载入启动窗口失败");
    EXPECT_TRUE(m.Lines().empty());
}

// Once the fatal stop has begun, an end of the session (what SIGTERM and SIGINT bring) while its box shows
// still ends with 255, and the clean-up never runs.
TEST(EndSequenceDeathTest, ASessionEndDuringTheFatalBoxStillEnds255) {
    const Marker m("fatal-session");
    m.Reset();
    EXPECT_EXIT(
        {
            Harness h;
            StartProgram(h.platform);
            NoteCleanup(h, m);
            auto* watch = new QTimer;
            QObject::connect(watch, &QTimer::timeout, [&h, watch] {
                // The watch polls every 10 ms and does nothing until the fatal box is showing, so
                // the session end arrives while that box is open.
                if (!ShownBox()) return;
                // Stopped before the session end is sent, so it is sent only once.
                watch->stop();
                h.toolkit.SessionEnding();
            });
            watch->start(10);
            QTimer::singleShot(0, [&] { h.toolkit.FatalError("载入启动窗口失败"); });
            h.toolkit.RunEventLoop();
            std::_Exit(3);
        },
        ExitedWithCode(255), "错误: 载入启动窗口失败");
    EXPECT_TRUE(m.Lines().empty()) << "no clean-up after the fatal stop";
}

TEST(EndSequenceDeathTest, LastWindowGoneEndsTheLoopWithCleanup) {
    const Marker m("lastwindow");
    m.Reset();
    // Deleting the only window makes RunEventLoop return, and its code is passed on to EndProgram,
    // which must run the clean-up on the GUI thread and exit with 0.
    EXPECT_EXIT(
        {
            Harness h;
            StartProgram(h.platform);
            NoteCleanup(h, m);
            QTimer::singleShot(0, [&] { delete h.W("MainWindow"); });
            const int code = h.toolkit.RunEventLoop();
            h.toolkit.EndProgram(code);
        },
        ExitedWithCode(0), "");
    EXPECT_EQ(m.Lines(), std::vector<std::string>{"cleanup on gui thread"});
}

TEST(EndSequenceDeathTest, MemoryExhaustionNamesTheRequest) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators refuse the request before the program sees it";
#else
    EXPECT_EXIT(
        {
            Harness h;
            AnswerNextBox(QMessageBox::Ok);
            QTimer::singleShot(0, [] {
                // Shifting 1 left by 46 gives 70368744177664 bytes, the count the expected message
                // must name; the write to p[0] runs only if the allocation somehow succeeds.
                volatile char* p = new char[std::size_t(1) << 46];
                p[0] = 1;
            });
            h.toolkit.RunEventLoop();
        },
        ExitedWithCode(255), "分配 70368744177664 字节内存失败!");
#endif
}

}  // namespace
}  // namespace mj::test
