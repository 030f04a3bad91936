// The desktop as a user meets it: a real X server with a window manager and a tray, driven by real input.
#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWindow>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "app/Entry.h"
#include "desktop/Program.h"
#include "desktop/XInput.h"
#include "forms/Definitions.h"
#include "support/Harness.h"
#include "support/TestServer.h"
#include "support/XServer.h"
#include "ui/MainWindow.h"

namespace mj::test {
namespace {

constexpr const char* kExitQuestion = "任务下载中...是否强行结束当前下载?";

// The window manager activates windows here: the watch only waits, and longer (the web-TV window's engine starts).
void WhenShown(platform::qt::QtToolkit& tk, const std::string& window, std::function<void()> fn) {
    WhenOpen(tk, window, std::move(fn), false, 20000);
}

bool IsActive(const QWidget* w) {
    return w && ActiveXWindow() == w->winId();
}

// Waits until the window manager has framed, placed and activated the window.
bool Settled(const QWidget* w) {
    if (!WaitFor([&] { return IsActive(w); }, 5000)) return false;
    QRect last = w->geometry();
    return WaitFor(
        [&] {
            QTest::qWait(150);
            return std::exchange(last, w->geometry()) == w->geometry();
        },
        3000);
}

// Right-clicks the real tray icon and returns its menu once it has stayed open a while.
QMenu* PopTrayMenu(Harness& h) {
    QSystemTrayIcon* tray = h.toolkit.Tray("MainWindow");
    EXPECT_NE(tray, nullptr);
    if (!tray) return nullptr;
    const QRect icon = tray->geometry();
    EXPECT_TRUE(icon.isValid()) << "the tray icon sits in the window manager's tray";
    ClickAt(icon.center(), 3);
    QMenu* menu = h.toolkit.Menu("MainWindow", forms::main::kTrayMenu);
    EXPECT_TRUE(WaitFor([&] { return menu->isVisible(); }, 5000)) << "the menu pops up";
    QTest::qWait(300);  // a menu that its disabled parent closes is gone within 50 ms
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->isEnabled());
    for (QAction* a : menu->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    return menu;
}

void ChooseFromMenu(QMenu* menu, const QString& caption) {
    for (QAction* a : menu->actions())
        if (a->text() == caption) {
            ClickAt(menu->mapToGlobal(menu->actionGeometry(a).center()));
            return;
        }
    ADD_FAILURE() << "no entry " << caption.toStdString();
}

// "关于" from the tray menu while `modal` is the innermost modal window: AboutWindow opens over it (or, when it
// is the open one, is activated); once it is closed `modal` is active again.
void AboutFromTheTray(Harness& h, QWidget* modal) {
    QMenu* menu = PopTrayMenu(h);
    ASSERT_NE(menu, nullptr);
    if (modal == h.W("AboutWindow")) {
        ChooseFromMenu(menu, "关于");
        EXPECT_TRUE(WaitFor([&] { return !menu->isVisible() && IsActive(modal); }, 5000));
        return;
    }
    bool seen = false;
    WhenShown(h.toolkit, "AboutWindow", [&] {
        seen = true;
        EXPECT_TRUE(WaitFor([&] { return IsActive(h.W("AboutWindow")); }, 5000)) << "AboutWindow is active";
        PressKey("Escape");
    });
    ChooseFromMenu(menu, "关于");
    EXPECT_TRUE(WaitFor([&] { return seen && !h.toolkit.IsOpen("AboutWindow"); }, 10000));
    EXPECT_TRUE(WaitFor([&] { return IsActive(modal); }, 5000)) << "the modal window under it is active again";
}

const std::pair<forms::ControlName, const char*> kModalButtons[] = {
    {forms::main::kVideoSearchButton, forms::kVideoWindow},     {forms::main::kMovieSearchButton, forms::kMovieWindow},
    {forms::main::kNetDiskSearchButton, forms::kNetDiskWindow}, {forms::main::kAboutButton, forms::kAboutWindow},
    {forms::main::kGuideButton, forms::kGuideWindow},           {forms::main::kWebTvButton, forms::kWebTvWindow}};

TEST(RealDesktop, TheTrayMenuWorksUnderEveryModalWindowAndUnderTheExitQuestion) {
    Harness h;
    StartProgram(h.platform);
    ASSERT_TRUE(Settled(h.W("MainWindow")));
    for (const auto& [button, window] : kModalButtons) {
        bool done = false;
        WhenShown(h.toolkit, window, [&, window = window] {
            SCOPED_TRACE(window);
            EXPECT_FALSE(h.W("MainWindow")->isEnabled());
            AboutFromTheTray(h, h.W(window));
            // Closed as a user closes it: a window left disabled refuses the key.
            EXPECT_TRUE(h.W(window)->isEnabled()) << "takes input again once AboutWindow is gone";
            PressKey("Escape");
            EXPECT_TRUE(WaitFor([&] { return !h.toolkit.IsOpen(window); }, 5000)) << "Esc closes it";
            done = true;
        });
        ClickOn(h.W("MainWindow", button));
        EXPECT_TRUE(WaitFor([&] { return done; }, 20000)) << window;
        EXPECT_TRUE(h.W("MainWindow")->isEnabled()) << window;
    }

    bool answered = false;
    WhenBox([&](QMessageBox* box) {
        SCOPED_TRACE("the exit question");
        EXPECT_FALSE(h.W("MainWindow")->isEnabled());
        AboutFromTheTray(h, box);
        EXPECT_TRUE(box->isEnabled());
        answered = true;
        PressKey("Escape");
    });
    EXPECT_EQ(h.toolkit.MessageBox(kExitQuestion, "提示:", platform::kMbOkCancel), platform::kAnswerCancel);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(h.W("MainWindow")->isEnabled());
}

TEST(RealDesktopDeathTest, ExitFromTheTrayMenuUnderAModalWindowEndsTheProgram) {
    EXPECT_EXIT(
        {
            Harness h;
            StartProgram(h.platform);
            Settled(h.W("MainWindow"));
            WhenShown(h.toolkit, "VideoSearchWindow", [&] {
                QMenu* menu = PopTrayMenu(h);
                if (menu) ChooseFromMenu(menu, "退出");
                WaitFor([] { return false; }, 10000);
                std::_Exit(3);
            });
            ClickOn(h.W(forms::kMainWindow, forms::main::kVideoSearchButton));
            WaitFor([] { return false; }, 20000);
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}

// A point of `under` that `over` does not cover, in global coordinates.
QPoint UncoveredPoint(const QWidget* under, const QWidget* over) {
    const QRect u = under->frameGeometry(), o = over->frameGeometry();
    for (const QPoint p : {u.topLeft() + QPoint(12, 40), u.topRight() + QPoint(-12, 40),
                           u.bottomLeft() + QPoint(12, -12), u.bottomRight() + QPoint(-12, -12)})
        if (!o.contains(p)) return p;
    return {};
}

TEST(RealDesktop, NeitherAClickOnTheDisabledMainWindowNorTheTrayBuriesTheModalWindow) {
    Harness h;
    StartProgram(h.platform);
    QWidget* main = h.W("MainWindow");
    ASSERT_TRUE(Settled(main));
    bool done = false;
    WhenShown(h.toolkit, "VideoSearchWindow", [&] {
        QWidget* modal = h.W("VideoSearchWindow");
        EXPECT_TRUE(Settled(modal));
        const std::string transient = XProperty(modal->winId(), "WM_TRANSIENT_FOR");
        EXPECT_NE(transient.find(QString::number(main->winId(), 16).toStdString()), std::string::npos) << transient;

        modal->move(0, 0);  // so that part of the main window shows beside it
        QTest::qWait(300);
        const QPoint spot = UncoveredPoint(main, modal);
        ASSERT_FALSE(spot.isNull());
        for (const char* how : {"a click on the disabled main window", "a left click on the tray icon"}) {
            SCOPED_TRACE(how);
            if (std::string(how).find("tray") == std::string::npos)
                ClickAt(spot);
            else
                ClickAt(h.toolkit.Tray("MainWindow")->geometry().center());
            QTest::qWait(500);
            EXPECT_TRUE(WaitFor([&] { return IsActive(modal) && Above(modal->winId(), main->winId()); }, 5000));
        }
        // And the keyboard reaches it.
        PressKey("Escape");
        EXPECT_TRUE(WaitFor([&] { return !h.toolkit.IsOpen("VideoSearchWindow"); }, 5000));
        done = true;
    });
    ClickOn(h.W(forms::kMainWindow, forms::main::kVideoSearchButton));
    EXPECT_TRUE(WaitFor([&] { return done; }, 20000));
    EXPECT_TRUE(WaitFor([&] { return IsActive(main); }, 5000)) << "the main window is active again";
}

TEST(RealDesktop, EscThroughTheFocusedPageClosesTheWebTvWindow) {
    FaultServer server;
    Harness h;
    platform::WindowDef def = forms::WebTvWindow();
    for (auto& c : def.controls)
        if (c.kind == platform::ControlKind::WebBrowser) c.startAddress = server.Url("/page");
    ASSERT_TRUE(h.toolkit.OpenWindow(def, {}, false));
    QWidget* box = h.W(forms::kWebTvWindow, forms::webtv::kBrowser);
    ASSERT_TRUE(WaitFor([&] { return box->property("title").toString() == "mijutong test page ran"; }, 30000));
    ASSERT_TRUE(Settled(h.W("WebTvWindow")));
    ClickAt(h.W("WebTvWindow")->mapToGlobal(QPoint(300, 200)));
    ASSERT_TRUE(
        WaitFor([&] { return QApplication::focusWidget() && box->isAncestorOf(QApplication::focusWidget()); }, 5000))
        << "the page has the keyboard";
    PressKey("Escape");
    EXPECT_TRUE(WaitFor([&] { return !h.toolkit.IsOpen("WebTvWindow"); }, 5000));
}

bool HasIcon(WId id) {
    const std::string icon = XProperty(id, "_NET_WM_ICON");
    return icon.find("CARDINAL") != std::string::npos && icon.find("not found") == std::string::npos;
}
bool HasIcon(const QWidget* w) {
    return HasIcon(w->winId());
}

TEST(RealDesktop, EveryWindowAndMessageBoxShowsAnIconToTheWindowManager) {
    Harness h;
    StartProgram(h.platform);
    for (const platform::WindowDef* def : forms::AllWindows()) {
        if (def->name != "MainWindow") {
            ASSERT_TRUE(h.toolkit.OpenWindow(*def, {}, false));
        }
        QWidget* w = h.W(def->name);
        ASSERT_TRUE(WaitFor([&] { return w->isVisible(); }, 5000));
        EXPECT_TRUE(WaitFor([&] { return HasIcon(w); }, 2000)) << def->name;
        if (def->name != "MainWindow") h.toolkit.CloseWindow(def->name);
    }
    bool seen = false;
    WhenBox([&](QMessageBox* box) {
        EXPECT_TRUE(WaitFor([&] { return HasIcon(box); }, 2000));
        seen = true;
        box->button(QMessageBox::Ok)->click();
    });
    h.toolkit.MessageBox(kExitQuestion, "提示:", platform::kMbOkCancel);
    EXPECT_TRUE(seen);
}

// --- the program itself, started as a user starts it ---------------------------------------------------------

// SIGHUP is what closing the terminal the program was started from sends: it ends the program like SIGTERM.
TEST(RealProgram, TheFatalStopEnds255WhenATerminationSignalArrivesDuringItsBox) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        QTemporaryDir home, runtime;
        // The engine library's folder is a file: no engine can be written or loaded, whoever runs the test, and
        // the start ends in the fatal stop.
        QDir().mkpath(home.path() + "/.local/lib");
        QFile blocker(home.path() + "/.local/lib/mijutong");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Program p(home.path().toStdString(), runtime.path().toStdString());
        ASSERT_GT(p.pid, 0);
        ASSERT_TRUE(WaitFor([&] { return p.Window("错误") != 0; }, 10000)) << "the fatal box shows";
        EXPECT_TRUE(HasIcon(p.Window("错误"))) << "the program's icon, though the stop came before any window";
        kill(p.pid, sig);
        EXPECT_EQ(p.Wait(10000), 255);
    }
}

TEST(RealProgram, ASecondStartBringsTheFirstForwardAndEnds0) {
    QTemporaryDir home, otherHome, runtime;
    // A crashed instance left its socket behind: it never blocks a start.
    const std::string folder = runtime.path().toStdString() + "/mijutong";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    {
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s/instance", folder.c_str());
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        close(s);
    }
    Program first(home.path().toStdString(), runtime.path().toStdString());
    unsigned long main = 0;
    ASSERT_TRUE(WaitFor([&] { return (main = first.Window("觅剧通软件V1.6")) != 0; }, 15000));
    ASSERT_TRUE(WaitFor([&] { return ActiveXWindow() == main; }, 5000));
    PressKey("Escape");  // the main window goes to the tray
    ASSERT_TRUE(WaitFor([&] { return first.Window("觅剧通软件V1.6") == 0; }, 5000));

    ASSERT_TRUE(first.Running()) << first.Printed();
    Program second(otherHome.path().toStdString(), runtime.path().toStdString());
    EXPECT_EQ(second.Wait(10000), 0) << "first:\n"
                                     << first.Printed() << "second:\n"
                                     << second.Printed() << Output("ls -la " + folder + " 2>&1")
                                     << Output("ss -xlp 2>&1 | grep " + folder);
    EXPECT_FALSE(QDir(otherHome.path() + "/.local").exists()) << "the second start deploys nothing";
    EXPECT_TRUE(WaitFor([&] { return first.Window("觅剧通软件V1.6") == main && ActiveXWindow() == main; }, 5000))
        << "the first instance's main window is shown and active";
    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.Wait(10000), 0);
    // What the instance made for itself goes with it; the skin file stays, as designed.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/instance")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/instance.lock")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/meadow.skn")));
}

}  // namespace
}  // namespace mj::test
