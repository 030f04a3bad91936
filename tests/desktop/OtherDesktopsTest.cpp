// Desktops of their own, each started by its test with its own X server or compositor and bus: no tray at all,
// XFCE's panel (a D-Bus tray), headless sway (Wayland), icewm and openbox with trayer (XEmbed trays). The program
// runs as users start it and is driven by real input.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/Program.h"
#include "desktop/XInput.h"
#include "forms/Definitions.h"
#include "support/Harness.h"
#include "support/XServer.h"

namespace mj::test {
namespace {

// A window's place on the screen (xwininfo's absolute corner: xdotool's is off by the frame under some window
// managers).
QRect ScreenRect(const std::string& window) {
    const std::string info = Output("/usr/bin/xwininfo -id " + window + " 2>/dev/null");
    const auto field = [&](const char* name) {
        const auto at = info.find(name);
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::strlen(name));
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:")};
}
QRect ScreenRect(unsigned long window) {
    return ScreenRect(std::to_string(window));
}

// A desktop with no tray at all: closing the main window (Esc) minimises it, so it never vanishes with no way
// back; the program runs on and ends normally.
TEST(RealProgram, WithoutATrayTheMainWindowIsMinimisedNotHidden) {
    QTemporaryDir home, runtime, conf;
    std::string display;
    const pid_t xvfb = StartXvfb(display);
    ASSERT_GT(xvfb, 0);
    const QString rc = conf.path() + "/jwmrc";
    {
        QFile f(rc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\n<JWM><Desktops width=\"1\" height=\"1\"/></JWM>\n");
    }
    const QByteArray ownDisplay = qgetenv("DISPLAY");
    setenv("DISPLAY", display.c_str(), 1);  // for the window manager, the program and the X tools below
    // The window manager is up once it has put its check window on the root. It is not the program under test:
    // one that did not come up (seen once in CI, in the sanitizers' pass) is started once more before the test goes
    // on.
    const auto wmUp = [] {
        return WaitFor(
            [] {
                return Output("/usr/bin/xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                       std::string::npos;
            },
            10000);
    };
    pid_t wm = Spawn({"/usr/bin/jwm", "-display", display, "-f", rc.toStdString()});
    if (!wmUp()) {
        Stop(wm);
        wm = Spawn({"/usr/bin/jwm", "-display", display, "-f", rc.toStdString()});
        EXPECT_TRUE(wmUp()) << "jwm did not come up, twice";
    }
    {
        Program p(home.path().toStdString(), runtime.path().toStdString());
        unsigned long main = 0;
        EXPECT_TRUE(WaitFor([&] { return (main = p.Window("觅剧通软件V1.6")) != 0; }, 15000)) << p.Printed();
        EXPECT_TRUE(WaitFor([&] { return ActiveXWindow() == main; }, 5000));
        PressKey("Escape");
        EXPECT_TRUE(WaitFor([&] { return XProperty(main, "WM_STATE").find("Iconic") != std::string::npos; }, 5000))
            << XProperty(main, "WM_STATE");
        EXPECT_TRUE(p.Running()) << p.Printed();
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.Wait(10000), 0);
    }
    setenv("DISPLAY", ownDisplay.constData(), 1);
    Stop(wm);
    Stop(xvfb);
}

// A desktop of its own for one test: an X server, a session bus, and the DISPLAY and bus address that the
// helpers and the program started while it lives see.
struct OwnDesktop {
    std::string display, bus;
    pid_t xvfb = StartXvfb(display);
    pid_t busDaemon = StartSessionBus(bus);
    ScopedEnv displayEnv{"DISPLAY", display};
    ScopedEnv busEnv{"DBUS_SESSION_BUS_ADDRESS", bus};
    bool Up() const { return xvfb > 0 && busDaemon > 0; }
    ~OwnDesktop() {
        Stop(busDaemon);
        Stop(xvfb);
    }
};

// XFCE's panel hosts tray icons over D-Bus (StatusNotifierItem) and draws their menus itself: a right click on
// the icon shows the program's own menu, whose entries work; when the panel goes away while the main window is
// hidden in it, the window comes back.
TEST(RealProgram, OnXfceThePanelShowsTheTrayMenuAndLosingThePanelBringsTheWindowBack) {
    QTemporaryDir home, runtime, conf;
    // One panel along the top holding only the tray, so that the program's icon is its first item.
    const QString channel = conf.path() + "/xfce4/xfconf/xfce-perchannel-xml";
    ASSERT_TRUE(QDir().mkpath(channel));
    {
        QFile f(channel + "/xfce4-panel.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty"><property name="plugin-1" type="string" value="systray"/></property>
</channel>
)");
    }
    // The panel reads its settings through a service the bus starts: the bus must see the folder too.
    ScopedEnv config("XDG_CONFIG_HOME", conf.path().toStdString());
    OwnDesktop desktop;
    ASSERT_TRUE(desktop.Up());
    const pid_t wm = Spawn({"/usr/bin/xfwm4", "--compositor=off"});
    pid_t panel = Spawn({"/usr/bin/xfce4-panel"});
    const auto items = [] {
        return Output(
            "/usr/bin/dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher "
            "/StatusNotifierWatcher org.freedesktop.DBus.Properties.Get "
            "string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems 2>&1");
    };
    ASSERT_TRUE(WaitFor([&] { return items().find("array [") != std::string::npos; }, 20000))
        << "the panel's tray watches for items: " << items();
    {
        Program p(home.path().toStdString(), runtime.path().toStdString());
        unsigned long main = 0;
        ASSERT_TRUE(WaitFor([&] { return (main = p.Window("觅剧通软件V1.6")) != 0; }, 15000)) << p.Printed();
        ASSERT_TRUE(WaitFor([&] { return items().find("StatusNotifierItem\"") != std::string::npos; }, 10000))
            << "the icon is an item on the bus: " << items();
        // The panel's menus are windows of its plugin's process.
        const auto menuWindow = [] {
            return std::strtoul(
                Output("/usr/bin/xdotool search --onlyvisible --maxdepth 1 --class wrapper-2.0 2>/dev/null").c_str(),
                nullptr, 10);
        };
        // The program's menu has three entries, 显示 关于 退出: its middle is 关于. The panel's own menu has more.
        const auto ours = [&](unsigned long m) { return ScreenRect(m).height() < 120; };
        unsigned long menu = 0;
        // The panel fetches the menu after the item appears: a click before that shows nothing, and a click before
        // the icon has its place (a slow start, under the sanitizers) hits the panel and shows the panel's own
        // menu, which is closed and the click made again.
        for (int attempt = 0; attempt < 5 && !(menu && ours(menu)); ++attempt) {
            if (menu) {
                PressKey("Escape");
                WaitFor([&] { return menuWindow() == 0; }, 2000);
            }
            ClickAt(QPoint(12, 16), 3);
            WaitFor([&] { return (menu = menuWindow()) != 0; }, 2000);
        }
        ASSERT_NE(menu, 0u) << "a right click on the icon shows a menu";
        const QRect menuRect = ScreenRect(menu);
        EXPECT_LT(menuRect.height(), 120) << "three entries, not the panel's own menu";
        ClickAt(menuRect.center());
        unsigned long about = 0;
        EXPECT_TRUE(WaitFor([&] { return (about = p.Window("关于")) != 0 && ActiveXWindow() == about; }, 10000))
            << "关于 opens the about window";
        PressKey("Escape");
        EXPECT_TRUE(WaitFor([&] { return p.Window("关于") == 0; }, 5000));

        // Into the tray, then the panel ends: the window may not stay hidden with no icon to bring it back.
        ASSERT_TRUE(WaitFor([&] { return ActiveXWindow() == main; }, 5000));
        PressKey("Escape");
        ASSERT_TRUE(WaitFor([&] { return p.Window("觅剧通软件V1.6") == 0; }, 5000)) << "hidden in the tray";
        Stop(panel);
        panel = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                return XProperty(main, "WM_STATE").find("window state: ") != std::string::npos &&
                       XProperty(main, "WM_STATE").find("Withdrawn") == std::string::npos;
            },
            10000))
            << "the window is back, minimised: " << XProperty(main, "WM_STATE");
        EXPECT_TRUE(p.Running()) << p.Printed();
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.Wait(10000), 0);
    }
    Stop(panel);
    Stop(wm);
}

// Without a session bus the D-Bus library would start one for the program's toolkit, which outlives it.
TEST(RealProgram, WithoutASessionBusNoneIsStartedThatOutlivesTheProgram) {
    const auto autolaunched = [] { return Output("/usr/bin/pgrep -f -- '[d]bus-daemon --syslog-only --fork'"); };
    ASSERT_TRUE(QFile::exists("/usr/bin/dbus-launch")) << "the autolaunching part of D-Bus is installed";
    QTemporaryDir home, runtime;
    std::string display;
    const pid_t xvfb = StartXvfb(display);
    ASSERT_GT(xvfb, 0);
    const std::string before = autolaunched();
    {
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        ScopedEnv ownDisplay("DISPLAY", display);
        Program p(home.path().toStdString(), runtime.path().toStdString());
        EXPECT_TRUE(WaitFor([&] { return p.Window("觅剧通软件V1.6") != 0; }, 15000)) << p.Printed();
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.Wait(10000), 0);
    }
    EXPECT_EQ(autolaunched(), before);
    Stop(xvfb);
}

// sway, headless, with swaybar as the tray host, its own session bus and runtime folder. sway refuses to run
// as root: then it runs in a user namespace of its own, as nobody.
struct Sway {
    QTemporaryDir runtime, conf;
    std::string bus;
    pid_t busDaemon = -1, sway = -1;
    std::optional<ScopedEnv> runtimeEnv, busEnv, noDisplay, waylandEnv, swaySocket;

    Sway() {
        runtimeEnv.emplace("XDG_RUNTIME_DIR", runtime.path().toStdString());
        noDisplay.emplace("DISPLAY", nullptr);
        busDaemon = StartSessionBus(bus);
        busEnv.emplace("DBUS_SESSION_BUS_ADDRESS", bus);
        QFile config(conf.path() + "/config");
        if (!config.open(QIODevice::WriteOnly)) return;
        config.write("output HEADLESS-1 resolution 1024x768\nbar {\n position top\n tray_output *\n}\n");
        config.close();
        ScopedEnv headless("WLR_BACKENDS", "headless"), noDevices("WLR_LIBINPUT_NO_DEVICES", "1"),
            renderer("WLR_RENDERER", "pixman");
        std::vector<std::string> args = {"/usr/bin/sway", "-c", config.fileName().toStdString()};
        if (getuid() == 0) args.insert(args.begin(), {"/usr/bin/unshare", "--user"});
        sway = Spawn(args);
        QDir dir(runtime.path());
        WaitFor([&] { return !dir.entryList({"sway-ipc.*.sock"}, QDir::System).isEmpty(); }, 10000);
        const QStringList sockets = dir.entryList({"wayland-*"}, QDir::System);
        const QStringList ipc = dir.entryList({"sway-ipc.*.sock"}, QDir::System);
        for (const QString& name : sockets)
            if (!name.endsWith(".lock")) waylandEnv.emplace("WAYLAND_DISPLAY", name.toStdString());
        if (!ipc.isEmpty()) swaySocket.emplace("SWAYSOCK", dir.filePath(ipc.first()).toStdString());
        // The bar's tray is up once it watches for items.
        WaitFor(
            [] {
                return Output(
                           "/usr/bin/dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                           "/org/freedesktop/DBus org.freedesktop.DBus.ListNames")
                           .find("org.kde.StatusNotifierWatcher") != std::string::npos;
            },
            10000);
    }
    bool Up() const { return busDaemon > 0 && sway > 0 && waylandEnv && swaySocket; }
    // sway's windows, one line each: "title|app_id".
    static std::string Windows() {
        return Output(
            "/usr/bin/swaymsg -t get_tree -r | /usr/bin/python3 -c '"
            "import json,sys\n"
            "def walk(n):\n"
            "  if n.get(\"pid\"): print(n.get(\"name\"), n.get(\"app_id\"), sep=\"|\")\n"
            "  for c in n.get(\"nodes\", []) + n.get(\"floating_nodes\", []): walk(c)\n"
            "walk(json.load(sys.stdin))'");
    }
    ~Sway() {
        Stop(sway);
        Stop(busDaemon);
    }
};

// sway's bar hosts tray icons over D-Bus but draws no menus: a right click asks the item for its menu
// (ContextMenu, sent here as the bar sends it: a headless sway has no pointer to click with). On Wayland that
// menu is a pop-up over the program's window, never a window of its own; before the program has had any input
// Wayland allows no pop-up, and the window itself comes back from the tray instead.
TEST(RealProgram, OnSwayTheTrayMenuIsAPopUpNeverAWindowOfItsOwn) {
    Sway sway;
    ASSERT_TRUE(sway.Up());
    QTemporaryDir home;
    Program p(home.path().toStdString(), sway.runtime.path().toStdString());
    const auto mainShown = [] { return Sway::Windows() == "觅剧通软件V1.6|mijutong\n"; };
    ASSERT_TRUE(WaitFor(mainShown, 15000)) << Sway::Windows() << p.Printed();
    std::string item;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string out = Output(
                "/usr/bin/dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher "
                "/StatusNotifierWatcher org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher "
                "string:RegisteredStatusNotifierItems 2>&1 | grep -o '\":[^\"/]*' | tr -d '\"'");
            item = out.substr(0, out.find('\n'));
            return !item.empty();
        },
        10000))
        << "swaybar hosts the icon";
    const auto rightClick = [&] {
        Output("/usr/bin/dbus-send --session --print-reply --dest=" + item +
               " /StatusNotifierItem org.kde.StatusNotifierItem.ContextMenu int32:1000 int32:10");
    };
    // Each run of wtype is a new keyboard: what it sends before the compositor has taken the keyboard is lost.
    const auto type = [](const std::string& keys) { Output("/usr/bin/wtype -s 300 " + keys); };

    // Hidden in the tray by the close request a frame's button sends, no input yet: the window comes back, and
    // nothing else opens.
    Output("/usr/bin/swaymsg -q '[app_id=mijutong] kill'");
    ASSERT_TRUE(WaitFor([] { return Sway::Windows().empty(); }, 5000)) << "closing hides it: " << Sway::Windows();
    rightClick();
    EXPECT_TRUE(WaitFor(mainShown, 5000)) << Sway::Windows();
    QTest::qWait(500);
    EXPECT_TRUE(mainShown()) << "no second window: " << Sway::Windows();

    // After input (typing into the text box): a pop-up menu over the window, chosen by keyboard.
    type("xy");
    QTest::qWait(300);
    rightClick();
    QTest::qWait(1000);
    EXPECT_TRUE(mainShown()) << "the menu is no window of its own: " << Sway::Windows();
    type("-k Down -k Down -k Return");
    EXPECT_TRUE(WaitFor([] { return Sway::Windows().find("关于|mijutong") != std::string::npos; }, 10000))
        << "关于 from the menu opens the about window: " << Sway::Windows();
    type("-k Escape");
    EXPECT_TRUE(WaitFor(mainShown, 5000)) << Sway::Windows();
    EXPECT_TRUE(p.Running()) << p.Printed();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.Wait(10000), 0);
}

// Window managers with an XEmbed tray besides jwm. The program runs as users start it; nested modal windows are
// opened with the mouse and the tray menu, and closed by Esc, the way users close them: each window under the one
// that closes takes the keyboard again.
struct XEmbedDesktop {
    const char* name;
    std::vector<std::vector<std::string>> programs;  // the window manager, then its tray if separate
};

class XEmbedDesktops : public ::testing::TestWithParam<XEmbedDesktop> {};

// Where a control of a window of the program lies on the screen, from its definition.
QPoint OnScreen(unsigned long window, const platform::WindowDef& def, const std::string& control) {
    const QPoint origin = ScreenRect(window).topLeft();
    for (const auto& c : def.controls)
        if (c.name == control)
            return origin + QPoint(c.place.left + c.place.width / 2, c.place.top + c.place.height / 2);
    ADD_FAILURE() << "no control " << control;
    return {};
}

TEST_P(XEmbedDesktops, NestedModalWindowsClosedByEscGiveTheKeyboardBack) {
    QTemporaryDir home, runtime;
    std::string display;
    const pid_t xvfb = StartXvfb(display);
    ASSERT_GT(xvfb, 0);
    ScopedEnv ownDisplay("DISPLAY", display);
    std::vector<pid_t> helpers;
    for (const auto& args : GetParam().programs) {
        helpers.push_back(Spawn(args));
        QTest::qWait(300);  // the tray starts once the window manager is there
    }
    {
        Program p(home.path().toStdString(), runtime.path().toStdString());
        unsigned long main = 0, search = 0, about = 0, icon = 0;
        ASSERT_TRUE(WaitFor([&] { return (main = p.Window("觅剧通软件V1.6")) != 0 && ActiveXWindow() == main; }, 15000))
            << p.Printed();
        // The tray icon: the program's small window that the tray embeds.
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string all =
                    Output("/usr/bin/xdotool search --onlyvisible --pid " + std::to_string(p.pid) + " 2>/dev/null");
                std::istringstream lines(all);
                for (std::string id; std::getline(lines, id);)
                    if (const QRect r = ScreenRect(id); r.width() > 0 && r.width() <= 64 && r.height() <= 64)
                        icon = std::strtoul(id.c_str(), nullptr, 10);
                return icon != 0;
            },
            10000))
            << "the icon sits in the tray";
        ClickAt(OnScreen(main, forms::MainWindow(), forms::main::kVideoSearchButton));
        ASSERT_TRUE(
            WaitFor([&] { return (search = p.Window("在线视频资源搜索")) != 0 && ActiveXWindow() == search; }, 10000));
        // 关于 from the tray menu: the middle of its three entries.
        const std::string before = Output("/usr/bin/xdotool search --onlyvisible --pid " + std::to_string(p.pid));
        // The tray places the icon after embedding it: wait until it stays put.
        QRect iconRect = ScreenRect(icon);
        EXPECT_TRUE(WaitFor(
            [&] {
                QTest::qWait(300);
                return std::exchange(iconRect, ScreenRect(icon)) == iconRect;
            },
            5000));
        ClickAt(iconRect.center(), 3);
        unsigned long menu = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string now = Output("/usr/bin/xdotool search --onlyvisible --pid " + std::to_string(p.pid));
                std::istringstream lines(now);
                for (std::string id; std::getline(lines, id);)
                    if (before.find(id) == std::string::npos) menu = std::strtoul(id.c_str(), nullptr, 10);
                return menu != 0;
            },
            5000))
            << "the tray menu pops up";
        QTest::qWait(200);
        ClickAt(ScreenRect(menu).center());
        ASSERT_TRUE(WaitFor([&] { return (about = p.Window("关于")) != 0 && ActiveXWindow() == about; }, 10000))
            << "关于 opens over the search window";
        PressKey("Escape");
        EXPECT_TRUE(WaitFor([&] { return p.Window("关于") == 0 && ActiveXWindow() == search; }, 5000))
            << "the search window has the keyboard again";
        PressKey("Escape");
        EXPECT_TRUE(WaitFor([&] { return p.Window("在线视频资源搜索") == 0 && ActiveXWindow() == main; }, 5000))
            << "Esc closes the search window in turn, and the main window has the keyboard";
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.Wait(10000), 0);
    }
    for (auto it = helpers.rbegin(); it != helpers.rend(); ++it) Stop(*it);
    Stop(xvfb);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, XEmbedDesktops,
                         ::testing::Values(XEmbedDesktop{"icewm", {{"/usr/bin/icewm"}}},
                                           XEmbedDesktop{"openbox_trayer",
                                                         {{"/usr/bin/openbox"},
                                                          {"/usr/bin/trayer", "--edge", "top", "--align", "right",
                                                           "--widthtype", "request", "--height", "24"}}}),
                         [](const ::testing::TestParamInfo<XEmbedDesktop>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace mj::test
