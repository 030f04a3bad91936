// The window toolkit and the process life cycle on Qt Widgets.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/Toolkit.h"
#include "platform/host/EndSequence.h"
#include "platform/host/ModalStack.h"

class QSystemTrayIcon;
class QMenu;
class QTimer;

namespace mj::platform::host {
struct Plan;
}

namespace mj::platform::qt {

class QtToolkit;

// A top-level window built from a definition.
class DefWindow : public QWidget {
public:
    DefWindow(QtToolkit& tk, std::string name);
    const std::string& Name() const { return name_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    QtToolkit& tk_;
    std::string name_;
};

class QtToolkit final : public QObject, public Toolkit, public Process {
public:
    explicit QtToolkit(Shell& shell);
    ~QtToolkit() override;

    // Toolkit
    bool OpenWindow(const WindowDef& def, WindowHandlers handlers, bool modal) override;
    bool IsOpen(const std::string& window) const override;
    void CloseWindow(const std::string& window) override;
    void SetVisible(const std::string& window, bool visible) override;
    bool IsVisible(const std::string& window) const override;
    void RestoreNormal(const std::string& window) override;
    void SetWindowIcon(const std::string& window, Block icon) override;
    void SetTrayIcon(const std::string& window, Block icon, const std::string& tooltip) override;
    void RemoveTrayIcon(const std::string& window) override;
    void SetTrayMenu(const std::string& window, const std::string& entry) override;
    void PopupTrayMenu(const std::string& window, const std::string& entry) override;
    std::string GetText(const std::string& window, const std::string& control) const override;
    void SetText(const std::string& window, const std::string& control, const std::string& text) override;
    void SetEnabled(const std::string& window, const std::string& control, bool enabled) override;
    int CurrentIndex(const std::string& window, const std::string& control) const override;
    std::optional<std::int32_t> ItemValue(const std::string& window, const std::string& control,
                                          int index) const override;
    int Position(const std::string& window, const std::string& control) const override;
    void SetPosition(const std::string& window, const std::string& control, int position) override;
    void SetTimerPeriod(const std::string& window, const std::string& control, int ms) override;
    int MessageBox(const std::string& text, const std::string& title, int flags) override;
    void PostToGui(std::function<void()> fn) override;
    int RunEventLoop() override;

    // Process
    void RegisterCleanup(std::function<void()> cleanup) override;
    [[noreturn]] void EndProgram(int code) override;
    [[noreturn]] void FatalError(const std::string& message) override;

    // Routines run at the end sequence after the clean-up, in reverse order of adding (library unloads).
    void AddShutdownStep(std::function<void()> step);
    // Called with the exit code as the end sequence begins on the GUI thread (tests watch for unexpected ends).
    void OnEnding(std::function<void(int)> watch) { endingWatch_ = std::move(watch); }

    // The widget of a control, or the window itself for an empty control name (tests, screenshots).
    QWidget* Widget(const std::string& window, const std::string& control = {}) const;
    QSystemTrayIcon* Tray(const std::string& window) const;
    QMenu* Menu(const std::string& window, const std::string& entry) const;
    // The desktop session is ending: every open window's handler is told.
    void SessionEnding();

    // Called by DefWindow.
    bool AskClose(const std::string& window);
    bool ClosingByProgram() const { return closingByProgram_; }
    void WindowGone(const std::string& window, const QObject* gone);

    // A disabled window was activated (by the window manager, a click, the tray): a modal window is open over
    // it, and that one comes forward instead.
    void ActivatedWhileDisabled(QWidget* window);
    // The first window the program opened, shown and activated as RestoreNormal does (a second start asks so).
    void RestoreFirstWindow();

    Shell& shell() { return shell_; }

    // Kinds realised outside this file (the picture box, the web browser box) register their factory.
    using ControlFactory = std::function<QWidget*(const ControlDef&, QWidget* parent)>;
    void SetControlFactory(ControlKind kind, ControlFactory factory);
    // How the toolkit learns whether the desktop has a tray (a window with a tray icon hides into it, else it is
    // minimised); the system's answer unless a test stands in for a desktop that has one.
    void SetTrayProbe(std::function<bool()> probe) { trayProbe_ = std::move(probe); }

private:
    // Work handed over from other threads goes through a mutex of the standard library and wakes the GUI
    // thread through an eventfd: no Qt code runs on the other thread, and nothing crosses threads by Qt's own
    // (futex) locks, which the thread sanitizer cannot see.
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    int wakeFd_ = -1;
    void RunPosted();
    std::function<bool()> trayProbe_;

    struct Open;
    Open* Find(const std::string& window) const;
    QWidget* Control(const std::string& window, const std::string& control) const;
    DefWindow* Build(const WindowDef& def, Open& o);
    void RealiseMenu(const host::Plan& plan, Open& o);
    QWidget* BuildExtension(const ControlDef& c, QWidget* parent);
    void TrayActivated(const std::string& window, int reason);
    bool TrayThere() const;
    static bool OnWayland();
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool inputSeen_ = false;  // on Wayland: the program has had input, so a menu can be a pop-up
    void PublishTrayMenu(Open& o);
    void WatchTray();
    QTimer* trayWatch_ = nullptr;
    // Raises and activates the window, or the innermost modal window when this one is disabled under it.
    void BringForward(QWidget* window);
    QWidget* InnermostModal() const;
    // While one lives, `modal` is the innermost modal window: every other top-level of the program is disabled
    // and gets its own state back after.
    class ModalScope;
    // The window a modal one stays above: the modal window under it, else the first window.
    QWidget* Owner(const QWidget* modal) const;

    Shell& shell_;
    std::map<std::string, std::unique_ptr<Open>> open_;
    std::string firstWindow_;
    // Open modal windows and message boxes, innermost last, and what each disabled.
    host::ModalStack<QWidget*> modals_{{
        [](QWidget* w) { return w->isEnabled(); },
        [](QWidget* w, bool enabled) { w->setEnabled(enabled); },
        [](QWidget* w) { return w->isVisible(); },
    }};
    std::map<ControlKind, ControlFactory> extensions_;
    host::EndSequence end_{255};
    std::function<void(int)> endingWatch_;
    bool closingByProgram_ = false;  // CloseWindow is closing a window: a disabled one may close too
    std::thread::id guiThread_;
};

// Gives the application font a Simplified Chinese family for Han characters.
void UseDesktopFont();
// Realises web browser boxes through the module that links WebEngine.
void UseWebViewModule(QtToolkit& toolkit);

}  // namespace mj::platform::qt
