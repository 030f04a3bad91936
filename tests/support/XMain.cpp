// The real-desktop tests' main: a private Xvfb with a window manager that has a tray (jwm), the xcb platform,
// and a recording browser. Death tests' children inherit the display.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/qt/QtToolkit.h"
#include "platform/linux/qt/WebViewModule.h"
#include "platform/linux/shell/XdgShell.h"
#include "support/TestServer.h"
#include "support/XServer.h"

namespace mj::test {

pid_t Spawn(std::vector<std::string> args, int keepFd) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
}

// Both start the same way: the helper writes one line (a display number, a bus address) to a pipe.
namespace {
pid_t SpawnAndRead(std::vector<std::string> args, const std::string& fdArgPrefix, std::string& line) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    args.push_back(fdArgPrefix + std::to_string(fds[1]));
    const pid_t pid = Spawn(std::move(args), fds[1]);
    close(fds[1]);
    line.clear();
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    return pid < 0 || line.empty() ? -1 : pid;
}
}  // namespace

pid_t StartXvfb(std::string& display) {
    std::string number;
    const pid_t pid =
        SpawnAndRead({"/usr/bin/Xvfb", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-displayfd"}, "", number);
    if (pid >= 0) display = ":" + number;
    return pid;
}

pid_t StartSessionBus(std::string& address) {
    return SpawnAndRead({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile"}, "--print-address=", address);
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    const char* old = getenv(name_.c_str());
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
        setenv(name_.c_str(), value, 1);
    else
        unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace mj::test

using mj::test::Spawn;
using mj::test::Stop;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool listing = GTEST_FLAG_GET(list_tests);
    pid_t xvfb = -1, wm = -1;
    const bool deathTestChild = getenv("MJ_TEST_X_OWNER") != nullptr;
    if (!listing && !deathTestChild) {
        std::string display;
        xvfb = mj::test::StartXvfb(display);
        if (xvfb >= 0) setenv("DISPLAY", display.c_str(), 1);
        if (xvfb < 0) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        wm = Spawn({"/usr/bin/jwm", "-f", MJ_SOURCE_DIR "/tools/jwmrc"});
        setenv("MJ_TEST_X_OWNER", std::to_string(getpid()).c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", listing ? "offscreen" : "xcb", 1);
    // Each process gets its own runtime folder: the programs it starts must not find each other's instance.
    std::string runtime;
    if (!deathTestChild) {
        runtime = mj::test::MakeTempFolder("mj-test-xdg");
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    setenv("BROWSER", MJ_RECORDER, 1);
    mj::platform::shell::NoSessionBusOfOurOwn();  // the tests' own toolkit starts no bus that outlives them
    int code = 0;
    {
        QApplication app(argc, argv);
        mj::platform::qt::UseDesktopFont();
        mj::platform::qt::SetWebViewModuleFolder(MJ_WEBVIEW_DIR);
        // The window manager puts up its tray a moment after it starts.
        QElapsedTimer t;
        t.start();
        while (!listing && !QSystemTrayIcon::isSystemTrayAvailable() && t.elapsed() < 10000) QTest::qWait(50);
        code = RUN_ALL_TESTS();
    }
    if (!deathTestChild) QDir(QString::fromStdString(runtime)).removeRecursively();
    Stop(wm);
    Stop(xvfb);
    return code;
}
