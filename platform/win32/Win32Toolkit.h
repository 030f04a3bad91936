// The window toolkit and the process life cycle on plain Win32 (the wide functions, no framework).
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Shell.h"
#include "platform/host/WindowHost.h"
#include "platform/win32/TaskbarProgress.h"

namespace mj::platform::win32 {

class Win32Toolkit final : public host::WindowHost {
public:
    Win32Toolkit(Shell& shell, HINSTANCE instance);
    ~Win32Toolkit() override;

    int MessageBox(const std::string& text, const std::string& title, int flags) override;
    void PostToGui(std::function<void()> fn) override;
    int RunEventLoop() override;

    HWND Handle(const std::string& window, const std::string& control = {}) const;

    struct Open;

private:
    MJ_WINDOW_HOST_HOOKS

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK QueueProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Dispatch(Open& o, UINT msg, WPARAM wp, LPARAM lp);
    Open* FindHwnd(HWND hwnd) const;
    HWND Control(const Window& w, const std::string& control) const;
    void BuildMenus(Open& o);
    // Places every control and gives it its font at the window's DPI.
    void LayOut(Open& o);
    void AddTrayIcon(Open& o, DWORD how);
    HICON Icon(Block ico, int size);
    // The keyboard's window-wide keys: Esc closes, Tab moves through the keyboard stops in the design's order.
    bool KeyboardMessage(const MSG& m);
    void MoveFocus(Open& o, bool backwards);

    Shell& shell_;
    HINSTANCE instance_;
    HWND queue_ = nullptr;  // a message-only window for work posted from other threads
    HFONT defaultFont_ = nullptr;
    HICON icon_ = nullptr, iconSmall_ = nullptr;
    std::map<std::pair<const void*, int>, HICON> icons_;
    TaskbarProgress taskbar_;
};

}  // namespace mj::platform::win32
