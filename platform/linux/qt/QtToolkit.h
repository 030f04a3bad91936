// The window toolkit and the process life cycle on Qt Widgets.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Shell.h"
#include "platform/host/WindowHost.h"

class QSystemTrayIcon;
class QMenu;
class QTimer;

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

class QtToolkit final : public QObject, public host::WindowHost {
public:
    explicit QtToolkit(Shell& shell);
    ~QtToolkit() override;

    int MessageBox(const std::string& text, const std::string& title, int flags) override;
    void PostToGui(std::function<void()> fn) override;
    int RunEventLoop() override;

    // The widget of a control, or the window itself for an empty control name (tests, screenshots).
    QWidget* Widget(const std::string& window, const std::string& control = {}) const;
    QSystemTrayIcon* Tray(const std::string& window) const;
    QMenu* Menu(const std::string& window, const std::string& entry) const;

    // A disabled window was activated (by the window manager, a click, the tray): a modal window is open over
    // it, and that one comes forward instead.
    void ActivatedWhileDisabled(QWidget* window);

    Shell& shell() { return shell_; }

    // Kinds realised outside this file (the picture box, the web browser box) register their factory.
    using ControlFactory = std::function<QWidget*(const ControlDef&, QWidget* parent)>;
    void SetControlFactory(ControlKind kind, ControlFactory factory);
    // How the toolkit learns whether the desktop has a tray (a window with a tray icon hides into it, else it is
    // minimised); the system's answer unless a test stands in for a desktop that has one.
    void SetTrayProbe(std::function<bool()> probe) { trayProbe_ = std::move(probe); }

    struct Open;

private:
    MJ_WINDOW_HOST_HOOKS

    // Work handed over from other threads goes through a mutex of the standard library and wakes the GUI
    // thread through an eventfd: no Qt code runs on the other thread, and nothing crosses threads by Qt's own
    // (futex) locks, which the thread sanitizer cannot see.
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    int wakeFd_ = -1;
    void RunPosted();
    std::function<bool()> trayProbe_;

    Open* FindOpen(const std::string& window) const;
    QWidget* Control(const Window& w, const std::string& control) const;
    void RealiseMenu(Open& o);
    QWidget* BuildExtension(const ControlDef& c, QWidget* parent);
    void TrayActivated(const std::string& window, int reason);
    bool TrayThere() const;
    static bool OnWayland();
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool inputSeen_ = false;  // on Wayland: the program has had input, so a menu can be a pop-up
    void PublishTrayMenu(Open& o);
    void WatchTray();
    QTimer* trayWatch_ = nullptr;
    // The window a modal one stays above: the modal window under it, else the first window.
    QWidget* Owner(const QWidget* modal) const;

    Shell& shell_;
    std::map<ControlKind, ControlFactory> extensions_;
};

// Gives the application font a Simplified Chinese family for Han characters.
void UseDesktopFont();
// Realises web browser boxes through the module that links WebEngine.
void UseWebViewModule(QtToolkit& toolkit);

}  // namespace mj::platform::qt
