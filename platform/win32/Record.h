// What the Win32 toolkit keeps of each open window; shared by the toolkit and its builder.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/host/Plan.h"
#include "platform/win32/Win32Toolkit.h"

namespace mj::platform::win32 {

struct Win32Toolkit::Open : Window {
    HWND hwnd = nullptr;
    std::map<std::string, HWND> controls;
    std::map<int, std::string> names;  // control id -> name
    std::map<std::string, UINT_PTR> timers;
    std::map<UINT_PTR, std::string> timerNames;
    std::map<std::string, HMENU> menus;     // by entry caption
    std::map<UINT, std::string> menuItems;  // menu item id -> caption
    bool tray = false;
    HICON trayIcon = nullptr;  // what the icon shows, to add it again when the taskbar comes back
    std::wstring trayTip;
    UINT dpi = 96;         // what its controls and fonts are laid out for
    HWND focus = nullptr;  // the control that had the keyboard focus when the window was last deactivated
    std::vector<HFONT> fonts;

    ~Open() override {
        for (auto& [caption, menu] : menus)
            if (IsMenu(menu)) DestroyMenu(menu);  // a menu bar's went with its window
        for (HFONT f : fonts) DeleteObject(f);
    }
};

inline constexpr UINT kTrayMessage = WM_APP + 1;
inline constexpr UINT kRunMessage = WM_APP + 2;
inline constexpr UINT kTrayId = 1;
inline constexpr int kFirstControlId = 1000;
inline constexpr UINT kFirstMenuId = 30000;
inline constexpr const wchar_t* kWindowClass = L"mjWindow";
inline constexpr const wchar_t* kQueueClass = L"mjQueue";  // the message window that runs work on the GUI thread

// The program's windows: realised from a definition by the builder (Win32Builder.cpp).
HFONT DefaultFont(UINT dpi);
// The dots per inch a window is shown at: its monitor's where the system tells (Windows 10 1607 on), else the
// system's.
UINT DpiOf(HWND w);

// Registers one of the program's window classes: the arrow cursor, a system colour for the background.
inline void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, int colour) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(colour + 1));
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

}  // namespace mj::platform::win32
