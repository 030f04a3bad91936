// The peer of the Windows start-up benchmark: a bare Win32 program that shows a window of the main window's size
// with the same controls and Chinese captions, each the plain system control of its kind in one GUI font, and the
// program's icon in the title bar and the tray. Only the definition's data is shared with the program: no toolkit,
// no skin.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32/Wide.h"
#include "forms/Definitions.h"

namespace {

using mj::platform::ControlDef;
using mj::platform::ControlKind;
using mj::platform::win32::Wide;

LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const auto& def = mj::forms::MainWindow();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.lpfnWndProc = Proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"barePeer";
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(WS_EX_APPWINDOW, L"barePeer", L"bare-peer", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                             (GetSystemMetrics(SM_CXSCREEN) - def.outerWidth) / 2,
                             (GetSystemMetrics(SM_CYSCREEN) - def.outerHeight) / 2, def.outerWidth, def.outerHeight,
                             nullptr, nullptr, instance, nullptr);
    // The program's icon in the title bar and the tray, from the peer's resources.
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"宋体");
    for (const ControlDef& c : def.controls) {
        const wchar_t* cls = L"STATIC";
        DWORD style = WS_CHILD | (c.shown ? WS_VISIBLE : 0);
        switch (c.kind) {
            case ControlKind::Timer: continue;
            case ControlKind::Button: cls = L"BUTTON"; break;
            case ControlKind::GroupBox:
                cls = L"BUTTON";
                style |= BS_GROUPBOX;
                break;
            case ControlKind::Edit: cls = L"EDIT"; break;
            case ControlKind::ComboBox:
                cls = L"COMBOBOX";
                style |= CBS_DROPDOWNLIST;
                break;
            case ControlKind::ProgressBar: cls = PROGRESS_CLASSW; break;
            default: break;
        }
        int x = c.place.left, y = c.place.top;
        for (const ControlDef* p = def.Find(c.parent); p; p = def.Find(p->parent)) {
            x += p->place.left;
            y += p->place.top;
        }
        const std::wstring text = Wide(c.kind == ControlKind::Hyperlink ? c.webAddress : c.text);
        HWND control = CreateWindowExW(0, cls, text.c_str(), style, x, y, c.place.width, c.place.height, w, nullptr,
                                       instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        for (const auto& item : c.items)
            SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item.text).c_str()));
    }
    NOTIFYICONDATAW tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = w;
    tray.uID = 1;
    tray.uFlags = NIF_ICON | NIF_TIP;
    tray.hIcon = icon;
    lstrcpyW(tray.szTip, L"觅剧通");
    Shell_NotifyIconW(NIM_ADD, &tray);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    Shell_NotifyIconW(NIM_DELETE, &tray);
    DeleteObject(font);
    return 0;
}
