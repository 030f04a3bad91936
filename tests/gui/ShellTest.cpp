// The shell stand-in: the HTML handler's command line, and the hyperlink's fallback to it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QFile>

#include "forms/Names.h"
#include "support/Harness.h"
#include "support/TestServer.h"

namespace mj::test {
namespace {

TEST(Shell, ExecLinesAreCutAtTheFieldCodeAndSplitByTheQuotingRules) {
    using platform::shell::SplitExecLine;
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitExecLine("firefox %u"), (V{"firefox"}));
    EXPECT_EQ(SplitExecLine("/usr/bin/chromium --new-window %U --x"), (V{"/usr/bin/chromium", "--new-window"}));
    EXPECT_EQ(SplitExecLine("\"/opt/My Browser/run\" -a \"%f\""), (V{"/opt/My Browser/run", "-a"}));
    EXPECT_EQ(SplitExecLine("sh -c \"echo \\\"hi\\\"\" %F"), (V{"sh", "-c", "echo \"hi\""}));
    EXPECT_EQ(SplitExecLine("browser --pct=100%% %u"), (V{"browser", "--pct=100%"}));
    EXPECT_EQ(SplitExecLine("plain"), (V{"plain"}));
    EXPECT_EQ(SplitExecLine(""), V{});
}

// Makes the recording browser the text/html handler, and xdg-open's own browser one that fails.
class HtmlHandler {
public:
    explicit HtmlHandler(const QString& root) {
        QDir().mkpath(root + "/config");
        QDir().mkpath(root + "/data/applications");
        QFile mime(root + "/config/mimeapps.list");
        EXPECT_TRUE(mime.open(QIODevice::WriteOnly));
        mime.write("[Default Applications]\ntext/html=mj-recorder.desktop\n");
        mime.close();
        QFile entry(root + "/data/applications/mj-recorder.desktop");
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        // Unquoted: xdg-mime only accepts a handler whose first word it finds as a command.
        entry.write(QByteArray("[Desktop Entry]\nType=Application\nName=recorder\nExec=") + MJ_RECORDER +
                    " --fallback %u\n");
        entry.close();
        const std::string config = (root + "/config").toStdString(), data = (root + "/data").toStdString();
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("BROWSER", "false", 1);
    }
    ~HtmlHandler() {
        setenv("BROWSER", MJ_RECORDER, 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    HtmlHandler(const HtmlHandler&) = delete;
    HtmlHandler& operator=(const HtmlHandler&) = delete;
};

// xdg-open fails (its browser exits with an error): the hyperlink runs the text/html handler instead.
TEST(Shell, AHyperlinkFallsBackToTheHtmlHandlerWhenXdgOpenFails) {
    Harness h;
    const HtmlHandler handler(h.dir.path());
    StartProgram(h.platform);
    QTest::mouseClick(h.W(forms::kMainWindow, forms::main::kPortalLink), Qt::LeftButton);
    EXPECT_EQ(h.Opened(2, 15000), (std::vector<std::string>{"--fallback", "http://www.mijutong.example"}));
}

// A child sees descriptors 0, 1 and 2 only, whatever the program holds open: here a download's sockets and
// file, and a socket opened without close-on-exec as a careless library might.
TEST(Shell, AChildStartedDuringADownloadSeesOnlyTheStandardDescriptors) {
    Harness h;
    Nginx nginx({{"setup.exe", Pattern(4 << 20)}});
    ASSERT_TRUE(nginx.Running()) << nginx.Error();
    const int leaked = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(leaked, 0);
    const std::string fdsFile = h.dir.path().toStdString() + "/fds";
    setenv("MJ_RECORD_FDS", fdsFile.c_str(), 1);
    StartProgram(h.platform);
    App().UpdateUrl = nginx.Url("/slow/setup.exe");
    QTest::mouseClick(h.W(forms::kMainWindow, forms::main::kUpdateButton), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return App().TotalSize.load() > 0; }, 5000)) << "the download runs";
    auto seen = [&](std::size_t n) {
        std::vector<std::string> lines;
        WaitFor(
            [&] {
                QFile f(QString::fromStdString(fdsFile));
                lines.clear();
                if (f.open(QIODevice::ReadOnly))
                    for (const QByteArray& l : f.readAll().split('\n'))
                        if (!l.isEmpty()) lines.push_back(l.toStdString());
                return lines.size() >= n;
            },
            10000);
        return lines.size() >= n ? lines[n - 1] : std::string();
    };
    // Through xdg-open, which adds a pipe of its own: no socket reaches the browser.
    EXPECT_TRUE(h.shell.Open("http://www.mijutong.example/"));
    const std::string viaXdgOpen = seen(1);
    ASSERT_EQ(viaXdgOpen.rfind("fds: 0 1 2", 0), 0u) << "the browser listed its descriptors: " << viaXdgOpen;
    EXPECT_EQ(viaXdgOpen.find("socket"), std::string::npos) << viaXdgOpen;
    // Started by the program itself (the HTML handler): exactly the standard three.
    {
        const HtmlHandler handler(h.dir.path());
        EXPECT_TRUE(h.shell.OpenWithFallback("http://www.mijutong.example/"));
        EXPECT_EQ(seen(2), "fds: 0 1 2");
    }
    unsetenv("MJ_RECORD_FDS");
    close(leaked);
    // The task's last events must reach this harness, not whatever follows it: the release returns once the
    // task has told its end, and what that posted to the GUI thread runs here.
    App().Ending = true;
    dl::ReleaseDownload(App().Downloader.get());
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace mj::test
