// A real toolkit and shell for the program under test, plus the helpers tests use to drive them.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Entry.h"
#include "platform/linux/qt/Icon.h"
#include "platform/linux/qt/QtToolkit.h"
#include "platform/linux/shell/DlLibraries.h"
#include "platform/linux/shell/XdgShell.h"
#include "state/AppState.h"

namespace mj::test {

// The real shell, with the folders pointed into a temporary tree; the desktop may be made unavailable.
class TestShell : public platform::shell::XdgShell {
public:
    std::optional<std::optional<std::string>> desktop;
    std::optional<std::string> system, temporary;

    std::optional<std::string> SpecialFolder(platform::Folder f) override {
        if (f == platform::Folder::Desktop && desktop) return *desktop;
        if (f == platform::Folder::System && system) return system;
        if (f == platform::Folder::Temporary && temporary) return temporary;
        return XdgShell::SpecialFolder(f);
    }
};

struct Harness {
    QTemporaryDir dir;
    TestShell shell;
    platform::qt::QtToolkit toolkit{shell};
    platform::shell::DlLibraries libs{shell, QCoreApplication::applicationDirPath().toStdString()};
    platform::Platform platform{toolkit, shell, toolkit, libs};
    std::string recordFile;

    Harness() {
        // Offscreen has no tray, but stands in for a desktop that has one (the real-desktop tests have jwm's).
        if (QGuiApplication::platformName() == "offscreen") toolkit.SetTrayProbe([] { return true; });
        // Only a death test's child may end the process; anywhere else an end would pass unseen.
        toolkit.OnEnding([](int code) {
            if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
                std::fprintf(stderr, "the program ended with status %d outside a death test\n", code);
                std::abort();
            }
        });
        platform::qt::UseWebViewModule(toolkit);
        const std::string root = dir.path().toStdString();
        QDir(dir.path()).mkpath("Desktop");
        QDir(dir.path()).mkpath("system");
        QDir(dir.path()).mkpath("tmp");
        shell.desktop = root + "/Desktop/";
        shell.system = root + "/system/";
        shell.temporary = root + "/tmp/";
        recordFile = root + "/opened.txt";
        setenv("MJ_RECORD_FILE", recordFile.c_str(), 1);
        BindPlatform(&platform);
    }
    ~Harness() {
        // Closing one window may delete others (its menus go with its record): guard each.
        std::vector<QPointer<QWidget>> all;
        for (QWidget* w : QApplication::topLevelWidgets()) all.emplace_back(w);
        for (const auto& w : all)
            if (w) w->close();
        ReleaseApplication();
        // A program whose last window closed asked the application's loop to end; with none running, that request
        // stays and ends every later loop at once (a message box that returns unanswered) until the application's
        // own loop has run.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    QWidget* W(const std::string& window, const std::string& control = {}) const {
        return toolkit.Widget(window, control);
    }

    // What the recording browser was asked to open, waiting until `count` lines are there.
    std::vector<std::string> Opened(std::size_t count, int timeoutMs = 5000) const {
        QElapsedTimer t;
        t.start();
        std::vector<std::string> lines;
        do {
            lines.clear();
            QFile f(QString::fromStdString(recordFile));
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& l : f.readAll().split('\n'))
                    if (!l.isEmpty()) lines.push_back(l.toStdString());
            if (lines.size() >= count) break;
            QTest::qWait(20);
        } while (t.elapsed() < timeoutMs);
        return lines;
    }
    void ClearOpened() const { QFile::remove(QString::fromStdString(recordFile)); }
};

// Turns the event loop until done() holds; false after ms.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

// Runs fn from the event loop once `window` is open (modal loads block the caller until they close). Offscreen
// nothing activates a window, so it is made active first unless `activate` is false (a real desktop's window
// manager does that). The watch belongs to the toolkit and gives up after timeoutMs.
inline void WhenOpen(platform::qt::QtToolkit& tk, const std::string& window, std::function<void()> fn,
                     bool activate = true, int timeoutMs = 5000) {
    auto* timer = new QTimer(&tk);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [timer, &tk, window, fn, elapsed, activate, timeoutMs] {
        if (tk.IsOpen(window) && tk.Widget(window)->isVisible()) {
            timer->stop();
            timer->deleteLater();
            if (activate) QApplication::setActiveWindow(tk.Widget(window));
            fn();
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << window << " never opened";
        }
    });
    timer->start(10);
}

// The innermost message box on screen, if any (boxes run like modal windows, not as Qt's modal dialogs; one
// under another is disabled).
inline QMessageBox* ShownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->isEnabled()) return box;
    return nullptr;
}

// Runs fn from the event loop with the next message box once it shows (a box blocks its caller until answered).
inline void WhenBox(std::function<void(QMessageBox*)> fn) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        QMessageBox* box = ShownBox();
        if (!box) return;
        timer->stop();
        timer->deleteLater();
        fn(box);
    });
    timer->start(10);
}

// Answers the next message box with the button of `answer` and writes down what it showed.
struct BoxSeen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};
inline void AnswerNextBox(QMessageBox::StandardButton answer, BoxSeen* seen = nullptr, bool useEscape = false) {
    WhenBox([answer, seen, useEscape](QMessageBox* box) {
        if (seen) *seen = {box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size())};
        if (useEscape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(answer)->click();
    });
}

inline void TypeText(QWidget* w, const QString& text) {
    w->setFocus();
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

}  // namespace mj::test
