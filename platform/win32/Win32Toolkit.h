// The window toolkit and the process life cycle on plain Win32 (the wide functions, no framework).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/Toolkit.h"
#include "platform/host/EndSequence.h"
#include "platform/host/ModalStack.h"

namespace mj::platform::win32 {

class Win32Toolkit final : public Toolkit, public Process {
public:
    Win32Toolkit(Shell& shell, HINSTANCE instance);
    ~Win32Toolkit() override;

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
    // The session is ending: every open window's handler is told.
    void SessionEnding();
    HWND Handle(const std::string& window, const std::string& control = {}) const;

    struct Open;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK QueueProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Dispatch(Open& o, UINT msg, WPARAM wp, LPARAM lp);
    Open* Find(const std::string& window) const;
    Open* FindHwnd(HWND hwnd) const;
    HWND Control(const std::string& window, const std::string& control) const;
    void Build(Open& o);
    void BuildMenus(Open& o);
    void AddTrayIcon(Open& o, DWORD how);
    bool AskClose(Open& o);
    void Gone(HWND hwnd);
    void BringForward(HWND hwnd);
    HWND InnermostModal() const;
    HICON Icon(Block ico, int size);
    // The keyboard's window-wide keys: Esc closes, Tab moves through the keyboard stops in the design's order.
    bool KeyboardMessage(const MSG& m);
    void MoveFocus(Open& o, bool backwards);

    Shell& shell_;
    HINSTANCE instance_;
    HWND queue_ = nullptr;  // a message-only window for work posted from other threads
    std::map<std::string, std::unique_ptr<Open>> open_;
    std::string firstWindow_;
    host::ModalStack<HWND> modals_{{
        [](HWND w) { return IsWindow(w) && IsWindowEnabled(w); },
        [](HWND w, bool enabled) {
            if (IsWindow(w)) EnableWindow(w, enabled);
        },
        [](HWND w) { return IsWindow(w) && IsWindowVisible(w); },
    }};
    host::EndSequence end_{-1};  // a session end during the fatal stop's box changes nothing
    bool closingByProgram_ = false;
    DWORD guiThread_;
    HFONT defaultFont_ = nullptr;
    HICON icon_ = nullptr, iconSmall_ = nullptr;
    std::map<std::pair<const void*, int>, HICON> icons_;
};

}  // namespace mj::platform::win32
