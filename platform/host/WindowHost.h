// The window host both toolkits stand on: the registry of open windows, how a window opens (modal or not) and
// closes, the one modal stack, the question before a close, the session's end, the end sequence and the fatal
// stop. A toolkit derives from it and only makes and drives native pieces, through the hooks below. A native
// window is addressed by an opaque handle (the toolkit's widget or window handle).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Process.h"
#include "platform/Toolkit.h"
#include "platform/host/EndSequence.h"
#include "platform/host/ModalStack.h"
#include "platform/host/Plan.h"

namespace mj::platform::host {

using Native = void*;

class WindowHost : public Toolkit, public Process {
public:
    // One open window as the host keeps it; a toolkit derives its native parts from it.
    struct Window {
        WindowDef def;
        Plan plan;  // made from def, whose controls it points into
        WindowHandlers handlers;
        Native native = nullptr;

        Window() = default;
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;
        virtual ~Window() = default;
    };

    // Toolkit
    bool OpenWindow(const WindowDef& def, WindowHandlers handlers, bool modal) final;
    bool IsOpen(const std::string& window) const final;
    void CloseWindow(const std::string& window) final;
    void SetVisible(const std::string& window, bool visible) final;
    bool IsVisible(const std::string& window) const final;
    void RestoreNormal(const std::string& window) final;
    void SetWindowIcon(const std::string& window, Block icon) final;
    void SetTrayIcon(const std::string& window, Block icon, const std::string& tooltip) final;
    void RemoveTrayIcon(const std::string& window) final;
    void SetTrayMenu(const std::string& window, const std::string& entry) final;
    void PopupTrayMenu(const std::string& window, const std::string& entry) final;
    std::string GetText(const std::string& window, const std::string& control) const final;
    void SetText(const std::string& window, const std::string& control, const std::string& text) final;
    void SetEnabled(const std::string& window, const std::string& control, bool enabled) final;
    int CurrentIndex(const std::string& window, const std::string& control) const final;
    std::optional<std::int32_t> ItemValue(const std::string& window, const std::string& control, int index) const final;
    int Position(const std::string& window, const std::string& control) const final;
    void SetPosition(const std::string& window, const std::string& control, int position) final;
    void SetTimerPeriod(const std::string& window, const std::string& control, int ms) final;

    // Process
    void RegisterCleanup(std::function<void()> cleanup) final;
    [[noreturn]] void EndProgram(int code) final;
    [[noreturn]] void FatalError(const std::string& message) final;

    // Routines run at the end sequence after the clean-up, in reverse order of adding (library unloads).
    void AddShutdownStep(std::function<void()> step);
    // Called with the exit code as the end sequence begins on the GUI thread (tests watch for unexpected ends).
    void OnEnding(std::function<void(int)> watch) { endingWatch_ = std::move(watch); }
    // The desktop session is ending: every open window's handler is told.
    void SessionEnding();
    // The first window the program opened, shown and activated as RestoreNormal does (a second start asks so).
    void RestoreFirstWindow() { RestoreNormal(first_); }

    // The native side's reports.
    // The user (or CloseWindow) asks a window to close: true when it may, after its handler was asked. A disabled
    // window takes no input, its title-bar button included; only the program itself may close it then.
    bool CloseAsked(Native window);
    // A window is gone (closed for good, or destroyed); a new opening of its name builds afresh.
    void Gone(Native window);

protected:
    explicit WindowHost(int fatalCode);
    ~WindowHost() override;

    Window* Find(const std::string& window) const;
    Window* FindNative(Native window) const;
    const std::map<std::string, std::unique_ptr<Window>>& Windows() const { return open_; }
    const std::string& FirstWindow() const { return first_; }
    // Every window destroyed through the hook (the end sequence; a toolkit's destructor).
    void DestroyAll();

    // The modal stack, for the toolkit's own modal pieces (a message box): `modal` opens over every other
    // window of the program; when it goes, the window under it comes forward.
    void ModalOpened(Native modal);
    void ModalGone(Native modal);
    Native InnermostModal() const { return modals_.Innermost(); }
    const std::vector<Native>& Modals() const { return modals_.Windows(); }
    // Raises and activates the window, or the innermost modal window when this one is disabled under it.
    void BringForward(Native window);

    // Native hooks. The window's life:
    virtual std::unique_ptr<Window> NewWindow() = 0;
    virtual bool Realise(Window& w) = 0;  // builds the native window and its controls; sets w.native
    virtual void MakeModal(Window& w) = 0;
    virtual void ShowOpened(Window& w) = 0;      // shown the first time and activated
    virtual void ServeModal(Window& w) = 0;      // a nested loop until the window is gone
    virtual void AskNativeClose(Window& w) = 0;  // the same request as the title bar's close button
    virtual void Destroy(Window& w) = 0;         // the end: its tray icon removed, the window destroyed
    virtual void LastWindowGone() = 0;           // the event loop ends
    [[noreturn]] virtual void ExitNow(int code) = 0;
    // Any native top-level (a window or a message box):
    virtual bool NativeEnabled(Native w) const = 0;
    virtual void EnableNative(Native w, bool enabled) = 0;
    virtual bool NativeShown(Native w) const = 0;
    virtual void Raise(Native w) = 0;     // out of minimised, raised, activated
    virtual void Activate(Native w) = 0;  // activated only
    // A window's state:
    virtual void ShowNative(Window& w, bool visible) = 0;
    virtual void ShowNormal(Window& w) = 0;  // shown, out of minimised or maximised
    // Controls, by their definition's name; the window is open.
    enum class Number { Index, ItemValue, Position };
    enum class Setting { Enabled, Position, TimerPeriod };
    virtual std::string ReadText(const Window& w, const std::string& control) const = 0;
    virtual void WriteText(Window& w, const std::string& control, const std::string& text) = 0;
    virtual std::optional<std::int32_t> ReadNumber(const Window& w, const std::string& control, Number what,
                                                   int index) const = 0;
    virtual void Apply(Window& w, const std::string& control, Setting what, int value) = 0;
    // Icons and the tray. The window is null for an icon set before any window is open.
    virtual void UseIcon(Window* w, Block icon) = 0;
    virtual void ShowTray(Window& w, Block icon, const std::string& tooltip) = 0;  // tooltip already cut
    virtual void HideTray(Window& w) = 0;
    virtual void PublishMenu(Window& w, const std::string& entry) = 0;
    virtual void PopUp(Window& w, const std::string& entry) = 0;

private:
    std::map<std::string, std::unique_ptr<Window>> open_;
    std::string first_;
    ModalStack<Native> modals_;
    EndSequence end_;
    std::function<void(int)> endingWatch_;
    bool closingByProgram_ = false;  // CloseWindow is closing a window: a disabled one may close too
    std::thread::id guiThread_;
};

}  // namespace mj::platform::host

// A toolkit declares the hooks it defines with this, in its class: the list is written once, here.
#define MJ_WINDOW_HOST_HOOKS                                                                                    \
    std::unique_ptr<Window> NewWindow() override;                                                               \
    bool Realise(Window& w) override;                                                                           \
    void MakeModal(Window& w) override;                                                                         \
    void ShowOpened(Window& w) override;                                                                        \
    void ServeModal(Window& w) override;                                                                        \
    void AskNativeClose(Window& w) override;                                                                    \
    void Destroy(Window& w) override;                                                                           \
    void LastWindowGone() override;                                                                             \
    [[noreturn]] void ExitNow(int code) override;                                                               \
    bool NativeEnabled(host::Native w) const override;                                                          \
    void EnableNative(host::Native w, bool enabled) override;                                                   \
    bool NativeShown(host::Native w) const override;                                                            \
    void Raise(host::Native w) override;                                                                        \
    void Activate(host::Native w) override;                                                                     \
    void ShowNative(Window& w, bool visible) override;                                                          \
    void ShowNormal(Window& w) override;                                                                        \
    std::string ReadText(const Window& w, const std::string& control) const override;                           \
    void WriteText(Window& w, const std::string& control, const std::string& text) override;                    \
    std::optional<std::int32_t> ReadNumber(const Window& w, const std::string& control, Number what, int index) \
        const override;                                                                                         \
    void Apply(Window& w, const std::string& control, Setting what, int value) override;                        \
    void UseIcon(Window* w, Block icon) override;                                                               \
    void ShowTray(Window& w, Block icon, const std::string& tooltip) override;                                  \
    void HideTray(Window& w) override;                                                                          \
    void PublishMenu(Window& w, const std::string& entry) override;                                             \
    void PopUp(Window& w, const std::string& entry) override;
