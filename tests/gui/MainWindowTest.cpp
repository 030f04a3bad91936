// MainWindow's behaviour: modal windows, closing to the tray, the tray icon and menu, the exit procedure.
#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>

#include "forms/Names.h"
#include "support/Harness.h"
#include "support/Marker.h"
#include "ui/MainWindow.h"
#include "update/Exit.h"
#include "update/Phase.h"

namespace mj::test {
namespace {

using ::testing::ExitedWithCode;

// Casts the named control to a button and clicks its centre; if it is not a button, the ASSERT
// ends only this helper, so the calling test goes on but is marked failed with the control's name.
void Click(Harness& h, const std::string& window, const std::string& control) {
    auto* b = qobject_cast<QAbstractButton*>(h.W(window, control));
    ASSERT_NE(b, nullptr) << control;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Notes, in order, when the tray icon goes away and when the clean-up runs.
// The update as it stands when its bar shows `position`: a task under way, at that point.
void StandAt(Harness& h, int position) {
    // Started goes first so the progress event lands on a task already under way; the bar is then
    // set to the same position so what it shows matches the update.
    Advance(UpdateEvent::Started);
    Advance(ProgressEvent(position));
    h.toolkit.SetPosition(forms::kMainWindow, forms::main::kProgressBar, position);
}

void NoteEnd(Harness& h, const Marker& m) {
    // The marker is copied into each lambda because they run during the exit, long after this
    // function has returned; the test expects "tray removed" to be noted before "cleanup".
    QObject::connect(h.toolkit.Tray("MainWindow"), &QObject::destroyed, [m] { m.Add("tray removed"); });
    h.toolkit.RegisterCleanup([m] {
        m.Add("cleanup");
        ReleaseApplication();
    });
}

TEST(MainWindow, ModalSearchWindowDisablesMainAndOpensEmptyEachTime) {
    Harness h;
    StartProgram(h.platform);
    bool checked = false;
    // The checks run inside this callback because the click below does not return while the search
    // window is modal.
    WhenOpen(h.toolkit, "VideoSearchWindow", [&] {
        EXPECT_FALSE(h.W("MainWindow")->isEnabled());
        EXPECT_TRUE(h.W("VideoSearchWindow")->isEnabled());
        TypeText(h.W(forms::kVideoWindow, forms::video::kSearchBox), "阿凡达");
        EXPECT_EQ(h.toolkit.GetText(forms::kVideoWindow, forms::video::kSearchBox), "阿凡达");
        // Opening it again only brings it forward.
        Click(h, forms::kMainWindow, forms::main::kVideoSearchButton);
        // Reaching this line shows the second click returned at once instead of starting a second
        // modal wait.
        checked = true;
        // Escape closes the window, which ends the modal wait of the first click.
        QTest::keyClick(h.W(forms::kVideoWindow, forms::video::kSearchBox), Qt::Key_Escape);
    });
    Click(h, forms::kMainWindow, forms::main::kVideoSearchButton);  // returns when the modal window has closed
    EXPECT_TRUE(checked);
    EXPECT_TRUE(h.W("MainWindow")->isEnabled());
    EXPECT_FALSE(h.toolkit.IsOpen("VideoSearchWindow"));

    // A value other than "" shows apart a callback that never ran from one that read an empty box.
    std::string second = "unset";
    WhenOpen(h.toolkit, "VideoSearchWindow", [&] {
        second = h.toolkit.GetText(forms::kVideoWindow, forms::video::kSearchBox);
        h.toolkit.CloseWindow("VideoSearchWindow");
    });
    Click(h, forms::kMainWindow, forms::main::kVideoSearchButton);
    // The text typed during the first opening is gone: each opening starts with an empty box.
    EXPECT_EQ(second, "");
}

TEST(MainWindow, EveryOpeningButtonOpensItsWindow) {
    Harness h;
    StartProgram(h.platform);
    const std::pair<forms::ControlName, const char*> buttons[] = {
        {forms::main::kVideoSearchButton, forms::kVideoWindow},
        {forms::main::kMovieSearchButton, forms::kMovieWindow},
        {forms::main::kNetDiskSearchButton, forms::kNetDiskWindow}};
    for (const auto& [button, window] : buttons) {
        bool opened = false;
        // The init-capture copies the name, since a structured binding cannot be captured directly
        // before C++20.
        WhenOpen(h.toolkit, window, [&, window = window] {
            opened = true;
            QTest::keyClick(h.W(window), Qt::Key_Escape);
        });
        Click(h, "MainWindow", button);
        EXPECT_TRUE(opened) << window;
        // After each modal window closes, the main window is usable again.
        EXPECT_TRUE(h.W("MainWindow")->isEnabled());
    }
}

TEST(MainWindow, ClosingHidesToTheTrayAndTheTrayBringsItBack) {
    Harness h;
    StartProgram(h.platform);
    QWidget* main = h.W("MainWindow");
    // Two ways of closing are tried: close() on the window, and Escape typed in its search box.
    for (auto close : {std::function<void()>([&] { main->close(); }), std::function<void()>([&] {
                           QApplication::setActiveWindow(main);  // keys reach the active window only
                           QTest::keyClick(h.W(forms::kMainWindow, forms::main::kSearchBox), Qt::Key_Escape);
                       })}) {
        close();
        EXPECT_FALSE(main->isVisible());
        // Hidden is not closed: the toolkit still counts the window as open, and the tray icon
        // stays.
        EXPECT_TRUE(h.toolkit.IsOpen("MainWindow"));
        EXPECT_TRUE(h.toolkit.Tray("MainWindow")->isVisible());
        ui::OnTrayEvent(platform::kTrayDoubleClick);  // a double click adds nothing to its two releases
        EXPECT_FALSE(main->isVisible());
        // Only the release of a single left click shows the window again.
        ui::OnTrayEvent(platform::kTrayLeftRelease);
        EXPECT_TRUE(main->isVisible());
    }
    // From the minimized state, the tray menu's first item must both restore and show the window.
    main->showMinimized();
    h.toolkit.Menu("MainWindow", "托盘菜单")->actions().at(0)->trigger();  // 显示
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());
}

TEST(MainWindow, RightClickPopsUpTheTrayMenuLeftOfThePointer) {
    Harness h;
    StartProgram(h.platform);
    // The pointer is placed well inside the screen so the menu has room to its left and above.
    QCursor::setPos(700, 500);
    ui::OnTrayEvent(platform::kTrayContext);
    QMenu* menu = h.toolkit.Menu("MainWindow", "托盘菜单");
    ASSERT_TRUE(menu->isVisible());
    QStringList captions;
    for (QAction* a : menu->actions()) captions << a->text();
    EXPECT_EQ(captions, QStringList({"显示", "关于", "退出"}));
    // The position is read back rather than taking (700, 500), in case the system moved the
    // pointer; at (700, 500) the menu's right edge is 695 and its top 495.
    const QPoint at = QCursor::pos();
    EXPECT_EQ(menu->geometry().right(), at.x() - 5);
    EXPECT_EQ(menu->geometry().top(), at.y() - 5);
    // Closed here so the popup does not stay open.
    menu->close();
}

TEST(MainWindow, ExitAskedWhileDownloadingKeepsRunningOnCancelOrEsc) {
    Harness h;
    StartProgram(h.platform);
    // At 370 a download is running, which is what makes exiting ask first.
    StandAt(h, 370);
    // The question is refused once with its Cancel button and once with the Esc key.
    for (bool escape : {false, true}) {
        BoxSeen seen;
        AnswerNextBox(QMessageBox::Cancel, &seen, escape);
        // Returns because the answer was Cancel: the program keeps running.
        ExitProgram();
        EXPECT_EQ(seen.title.toStdString(), "提示:");
        EXPECT_EQ(seen.text.toStdString(), "任务下载中...是否强行结束当前下载?");
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
        EXPECT_EQ(seen.buttons, 2);
        // Refusing leaves the window hidden and the program reachable from the tray.
        EXPECT_FALSE(h.W("MainWindow")->isVisible());
        ASSERT_NE(h.toolkit.Tray("MainWindow"), nullptr);
        EXPECT_TRUE(h.toolkit.Tray("MainWindow")->isVisible());
        // Shown again so the second round starts from the same state as the first.
        h.toolkit.RestoreNormal("MainWindow");
    }
}

class ExitDeathTest : public ::testing::TestWithParam<int> {};

// At 0 (connecting) and 1000 (done) no download runs: no question. At 370 the question is answered OK.
TEST_P(ExitDeathTest, EndsWithStatusZeroAfterRemovingTheTrayIconAndOneCleanup) {
    const int position = GetParam();
    const Marker m("exit" + std::to_string(position));
    // The notes are made in the death test's child process and read here in the parent, so notes
    // left by an earlier run are cleared first.
    m.Reset();
    // The block must end the process with status 0; _Exit(3) is only reached if the exit click
    // returned, and its status 3 fails the check.
    EXPECT_EXIT(
        {
            Harness h;
            StartProgram(h.platform);
            NoteEnd(h, m);
            StandAt(h, position);
            if (position == 370)
                AnswerNextBox(QMessageBox::Ok);
            else
                QObject::connect(qApp, &QApplication::focusChanged, [m] {
                    // For positions 0 and 1000 any message box that takes the focus is noted as
                    // "asked", which would make the check below fail.
                    if (ShownBox()) m.Add("asked");
                });
            Click(h, forms::kMainWindow, forms::main::kExitButton);
            std::_Exit(3);
        },
        ExitedWithCode(0), "");
    // Exactly these two notes, in this order: the icon went before the single clean-up, and no
    // question was shown.
    EXPECT_EQ(m.Lines(), (std::vector<std::string>{"tray removed", "cleanup"}));
}

INSTANTIATE_TEST_SUITE_P(Positions, ExitDeathTest, ::testing::Values(0, 1000, 370));

TEST(MainWindowDeathTest, TrayMenuExitAndSessionEndEndTheProgram) {
    for (const char* how : {"menu", "session"}) {
        const Marker m(std::string("end-") + how);
        m.Reset();
        EXPECT_EXIT(
            {
                Harness h;
                StartProgram(h.platform);
                NoteEnd(h, m);
                StandAt(h, 370);  // a session end never asks
                if (std::string(how) == "menu") {
                    // Back at 0 (connecting) nothing downloads, so the menu's exit does not ask.
                    StandAt(h, 0);
                    // Item 2 is 退出, the third in the menu order checked earlier.
                    h.toolkit.Menu("MainWindow", "托盘菜单")->actions().at(2)->trigger();
                } else {
                    // The download stays at 370 here, yet the session end must still exit without
                    // a question.
                    h.toolkit.SessionEnding();
                }
                std::_Exit(3);
            },
            ExitedWithCode(0), "")
            << how;
        EXPECT_EQ(m.Lines(), (std::vector<std::string>{"tray removed", "cleanup"})) << how;
    }
}

TEST(MainWindow, FixedAddressesAndTheHyperlinkOpenThroughTheShell) {
    Harness h;
    StartProgram(h.platform);
    Click(h, forms::kMainWindow, forms::main::kFalseAlarmButton);
    Click(h, forms::kMainWindow, forms::main::kPlayerButton);
    // The link by keyboard (the about window's links are clicked): Enter on it once it has the focus.
    QWidget* link = h.W(forms::kMainWindow, forms::main::kPortalLink);
    // Tab focus is given so the link behaves as when reached from the keyboard.
    link->setFocus(Qt::TabFocusReason);
    QTest::keyClick(link, Qt::Key_Return);
    // Waits for three opened addresses: the two buttons' fixed ones and the link's.
    std::vector<std::string> opened = h.Opened(3);
    std::sort(opened.begin(), opened.end());  // each hand-off runs on its own; they may finish in any order
    EXPECT_EQ(opened, (std::vector<std::string>{"http://bbs.mijutong.example/thread-32202-1-1.html",
                                                "http://www.mijutong.example", "http://www.qvod.com/"}));
}

}  // namespace
}  // namespace mj::test
