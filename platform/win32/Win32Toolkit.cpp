#include "platform/win32/Win32Toolkit.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Text.h"
#include "platform/win32/Record.h"
#include "platform/win32/SingleInstance.h"
#include "platform/win32/WebBrowserBox.h"
#include "platform/win32/Wide.h"

namespace mj::platform::win32 {
namespace {

Win32Toolkit* g_toolkit = nullptr;  // the window procedure's way back to the toolkit

// The program's icon from its .ico block: the entry nearest to `size` pixels.
HICON IconFromIco(Block ico, int size) {
    if (ico.size() < 6 || ico[2] != 1 || ico[3] != 0) return nullptr;
    const int count = ico[4] | (ico[5] << 8);
    int best = -1, bestDiff = 1 << 30;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
        if (at + 16 > ico.size()) return nullptr;
        const int w = ico[at] ? ico[at] : 256;
        if (std::abs(w - size) < bestDiff) {
            bestDiff = std::abs(w - size);
            best = i;
        }
    }
    if (best < 0) return nullptr;
    const std::size_t at = 6 + 16 * static_cast<std::size_t>(best);
    const auto le32 = [&](std::size_t p) {
        return static_cast<std::uint32_t>(ico[p]) | (ico[p + 1] << 8) | (ico[p + 2] << 16) |
               (static_cast<std::uint32_t>(ico[p + 3]) << 24);
    };
    const std::uint32_t bytes = le32(at + 8), offset = le32(at + 12);
    if (offset > ico.size() || bytes > ico.size() - offset) return nullptr;
    return CreateIconFromResourceEx(const_cast<PBYTE>(ico.data() + offset), bytes, TRUE, 0x00030000, size, size,
                                    LR_DEFAULTCOLOR);
}

// Compared in place: a std::wstring here trips GCC 12's free-nonheap-object check on i686 (its bug 105329's kin).
bool IsClass(HWND w, const wchar_t* name) {
    wchar_t cls[32];
    return GetClassNameW(w, cls, 32) && lstrcmpiW(cls, name) == 0;
}

}  // namespace

Win32Toolkit::Win32Toolkit(Shell& shell, HINSTANCE instance) : WindowHost(-1), shell_(shell), instance_(instance) {
    g_toolkit = this;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    RegisterWindowClass(instance_, kWindowClass, WindowProc, COLOR_BTNFACE);
    RegisterWindowClass(instance_, kQueueClass, QueueProc, COLOR_BTNFACE);
    queue_ = CreateWindowExW(0, kQueueClass, InstanceName().c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_,
                             nullptr);
    // A second start may run with lower rights than this one.
    if (queue_) {
        ChangeWindowMessageFilterEx(queue_, kShowMessage, MSGFLT_ALLOW, nullptr);
        ChangeWindowMessageFilterEx(queue_, RegisterWindowMessageW(kEndMessageName), MSGFLT_ALLOW, nullptr);
    }
}

Win32Toolkit::~Win32Toolkit() {
    DestroyAll();
    if (queue_) DestroyWindow(queue_);
    for (auto& [key, icon] : icons_)
        if (icon) DestroyIcon(icon);
    g_toolkit = nullptr;
}

Win32Toolkit::Open* Win32Toolkit::FindHwnd(HWND hwnd) const {
    return static_cast<Open*>(FindNative(hwnd));
}

HWND Win32Toolkit::Control(const Window& w, const std::string& control) const {
    const auto& o = static_cast<const Open&>(w);
    auto it = o.controls.find(control);
    return it == o.controls.end() ? nullptr : it->second;
}

HWND Win32Toolkit::Handle(const std::string& window, const std::string& control) const {
    Window* w = Find(window);
    if (!w) return nullptr;
    return control.empty() ? static_cast<HWND>(w->native) : Control(*w, control);
}

LRESULT CALLBACK Win32Toolkit::QueueProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRunMessage) {
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lp));
        if (fn && *fn) (*fn)();
        return 0;
    }
    static const UINT endMessage = RegisterWindowMessageW(kEndMessageName);
    if (msg == endMessage && endMessage != 0 && g_toolkit) {  // the uninstaller asks the program to end
        g_toolkit->SessionEnding();
        return 0;
    }
    if (msg == kShowMessage && g_toolkit) {  // a second start
        g_toolkit->RestoreFirstWindow();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Win32Toolkit::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_toolkit)
        if (Open* o = g_toolkit->FindHwnd(hwnd)) return g_toolkit->Dispatch(*o, msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32Toolkit::Dispatch(Open& o, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND hwnd = o.hwnd;
    // Explorer started again (after a crash or a restart) and its notification area is empty: the icon goes back.
    static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    if (msg == taskbarCreated && taskbarCreated != 0) {
        if (o.tray) AddTrayIcon(o, NIM_ADD);
        return 0;
    }
    switch (msg) {
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (lp == 0 && HIWORD(wp) == 0) {  // a menu item
                if (auto it = o.menuItems.find(id); it != o.menuItems.end())
                    if (auto h = o.handlers.menuSelected.find(it->second); h != o.handlers.menuSelected.end()) {
                        auto fn = h->second;
                        fn();
                    }
                return 0;
            }
            if (HIWORD(wp) == BN_CLICKED)
                if (auto it = o.names.find(id); it != o.names.end())
                    if (auto h = o.handlers.clicked.find(it->second); h != o.handlers.clicked.end()) {
                        auto fn = h->second;
                        fn();
                    }
            return 0;
        }
        case WM_TIMER:
            if (auto it = o.timerNames.find(wp); it != o.timerNames.end())
                if (auto h = o.handlers.ticks.find(it->second); h != o.handlers.ticks.end()) {
                    auto fn = h->second;
                    fn();
                }
            return 0;
        case WM_CLOSE:
            if (CloseAsked(hwnd)) DestroyWindow(hwnd);
            return 0;
        case WM_ACTIVATE:
            // The keyboard focus goes with activation, as in a dialog box: a window that was disabled under a
            // modal window would otherwise come back active with no focus, and its keys would not arrive.
            if (LOWORD(wp) == WA_INACTIVE) {
                if (HWND f = GetFocus(); f && IsChild(hwnd, f)) o.focus = f;
            } else if (!HIWORD(wp)) {
                SetFocus(o.focus && IsWindow(o.focus) && IsChild(hwnd, o.focus) ? o.focus : hwnd);
            }
            return 0;
        case WM_DESTROY:
            HideTray(o);
            Gone(hwnd);
            return 0;
        case kTrayMessage:
            if (o.handlers.trayEvent) {
                auto fn = o.handlers.trayEvent;
                switch (LOWORD(lp)) {
                    case WM_LBUTTONUP: fn(kTrayLeftRelease); break;
                    case WM_LBUTTONDBLCLK: fn(kTrayDoubleClick); break;
                    case WM_RBUTTONUP: fn(kTrayContext); break;
                    default: break;
                }
            }
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // A colour the definition gives its control; the rest is the system's.
            HWND control = reinterpret_cast<HWND>(lp);
            HANDLE own = GetPropW(control, L"mjText");
            if (!own) break;
            HDC dc = reinterpret_cast<HDC>(wp);
            SetTextColor(dc, static_cast<COLORREF>(reinterpret_cast<UINT_PTR>(own) & 0xFFFFFF));
            if (GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_TRANSPARENT) {
                SetBkMode(dc, TRANSPARENT);
                return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
            }
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another DPI (or the setting changed): the system's suggested rectangle, and
            // every control and font again at the new DPI.
            o.dpi = HIWORD(wp);
            const RECT* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            LayOut(o);
            return 0;
        }
        case WM_QUERYENDSESSION: return TRUE;  // the user's log-off is never held up
        case WM_ENDSESSION:
            if (wp) SessionEnding();
            return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

std::unique_ptr<host::WindowHost::Window> Win32Toolkit::NewWindow() {
    return std::make_unique<Open>();
}

void Win32Toolkit::MakeModal(Window&) {}  // the modal stack's disabling is all a Win32 modal window needs

// The notification area draws no menus: a right click reaches the window's tray handler, which pops it up.
void Win32Toolkit::PublishMenu(Window&, const std::string&) {}

void Win32Toolkit::ShowOpened(Window& w) {
    const HWND hwnd = static_cast<HWND>(w.native);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
}

void Win32Toolkit::ServeModal(Window& w) {
    const HWND hwnd = static_cast<HWND>(w.native);
    MSG m;
    while (IsWindow(hwnd) && GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (BrowserTakesKey(m) || KeyboardMessage(m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (m.message == WM_QUIT) PostQuitMessage(static_cast<int>(m.wParam));
}

void Win32Toolkit::AskNativeClose(Window& w) {
    SendMessageW(static_cast<HWND>(w.native), WM_CLOSE, 0, 0);
}

void Win32Toolkit::Destroy(Window& w) {
    HideTray(w);
    if (const HWND hwnd = static_cast<HWND>(w.native); IsWindow(hwnd)) DestroyWindow(hwnd);
}

void Win32Toolkit::LastWindowGone() {
    PostQuitMessage(0);
}

void Win32Toolkit::ExitNow(int code) {
    ExitProcess(static_cast<UINT>(code));
}

bool Win32Toolkit::NativeEnabled(host::Native w) const {
    return IsWindow(static_cast<HWND>(w)) && IsWindowEnabled(static_cast<HWND>(w));
}

void Win32Toolkit::EnableNative(host::Native w, bool enabled) {
    if (IsWindow(static_cast<HWND>(w))) EnableWindow(static_cast<HWND>(w), enabled);
}

bool Win32Toolkit::NativeShown(host::Native w) const {
    return IsWindow(static_cast<HWND>(w)) && IsWindowVisible(static_cast<HWND>(w));
}

void Win32Toolkit::Raise(host::Native w) {
    const HWND hwnd = static_cast<HWND>(w);
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    SetForegroundWindow(hwnd);
}

void Win32Toolkit::Activate(host::Native w) {
    SetForegroundWindow(static_cast<HWND>(w));
}

void Win32Toolkit::ShowNative(Window& w, bool visible) {
    ShowWindow(static_cast<HWND>(w.native), visible ? SW_SHOW : SW_HIDE);
}

void Win32Toolkit::ShowNormal(Window& w) {
    const HWND hwnd = static_cast<HWND>(w.native);
    ShowWindow(hwnd, IsIconic(hwnd) || IsZoomed(hwnd) ? SW_RESTORE : SW_SHOW);
}

HICON Win32Toolkit::Icon(Block ico, int size) {
    // One handle for each picture and size, however often the tray's tooltip changes during a download.
    HICON& h = icons_[{ico.data(), size}];
    if (!h) h = IconFromIco(ico, size);
    return h;
}

void Win32Toolkit::UseIcon(Window* w, Block icon) {
    icon_ = Icon(icon, 32);
    iconSmall_ = Icon(icon, 16);
    // Every window the program opens later shows it as well (the builder sets it).
    if (w) {
        const HWND hwnd = static_cast<HWND>(w->native);
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(iconSmall_ ? iconSmall_ : icon_));
    }
}

void Win32Toolkit::ShowTray(Window& w, Block icon, const std::string& tooltip) {
    auto& o = static_cast<Open&>(w);
    o.trayIcon = Icon(icon, 16);
    o.trayTip = Wide(tooltip);
    AddTrayIcon(o, o.tray ? NIM_MODIFY : NIM_ADD);
    o.tray = true;
}

void Win32Toolkit::AddTrayIcon(Open& o, DWORD how) {
    NOTIFYICONDATAW n{};
    n.cbSize = sizeof n;
    n.hWnd = o.hwnd;
    n.uID = kTrayId;
    n.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    n.uCallbackMessage = kTrayMessage;
    n.hIcon = o.trayIcon;
    wcsncpy(n.szTip, o.trayTip.c_str(), sizeof n.szTip / sizeof n.szTip[0] - 1);
    Shell_NotifyIconW(how, &n);
}

void Win32Toolkit::HideTray(Window& w) {
    auto& o = static_cast<Open&>(w);
    if (!o.tray) return;
    NOTIFYICONDATAW n{};
    n.cbSize = sizeof n;
    n.hWnd = o.hwnd;
    n.uID = kTrayId;
    Shell_NotifyIconW(NIM_DELETE, &n);
    o.tray = false;
}

void Win32Toolkit::PopUp(Window& w, const std::string& entry) {
    auto* o = static_cast<Open*>(&w);
    auto it = o->menus.find(entry);
    if (it == o->menus.end()) return;
    POINT at;
    GetCursorPos(&at);
    const HWND hwnd = o->hwnd;
    // The foreground window before, an empty message after: the menu then closes when the user clicks elsewhere.
    // Under a modal window that is the modal window: raising the disabled owner would bury it.
    const HWND modal = static_cast<HWND>(InnermostModal());
    const HWND front = modal && !IsWindowEnabled(hwnd) ? modal : hwnd;
    SetForegroundWindow(front);
    const UINT chosen = TrackPopupMenu(it->second, TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                       at.x - 5, at.y - 5, 0, front, nullptr);
    PostMessageW(front, WM_NULL, 0, 0);
    if (chosen) SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

std::string Win32Toolkit::ReadText(const Window& window, const std::string& control) const {
    HWND w = Control(window, control);
    if (!w) return {};
    const int n = GetWindowTextLengthW(w);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(w, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return Utf8(text);
}

void Win32Toolkit::WriteText(Window& window, const std::string& control, const std::string& text) {
    if (HWND w = Control(window, control)) {
        // A multi-line edit box wants CR LF between lines.
        std::wstring wide = Wide(text);
        if (IsClass(w, L"Edit") && (GetWindowLongPtrW(w, GWL_STYLE) & ES_MULTILINE)) {
            std::wstring crlf;
            for (wchar_t c : wide) {
                if (c == L'\n' && (crlf.empty() || crlf.back() != L'\r')) crlf.push_back(L'\r');
                crlf.push_back(c);
            }
            wide = crlf;
        }
        SetWindowTextW(w, wide.c_str());
        InvalidateRect(w, nullptr, TRUE);
    }
}

std::optional<std::int32_t> Win32Toolkit::ReadNumber(const Window& w, const std::string& control, Number what,
                                                     int index) const {
    const HWND c = Control(w, control);
    if (!c) return std::nullopt;
    switch (what) {
        case Number::Index: return static_cast<int>(SendMessageW(c, CB_GETCURSEL, 0, 0));
        case Number::ItemValue:
            if (index >= static_cast<int>(SendMessageW(c, CB_GETCOUNT, 0, 0))) return std::nullopt;
            return static_cast<std::int32_t>(SendMessageW(c, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
        case Number::Position: return static_cast<int>(SendMessageW(c, PBM_GETPOS, 0, 0));
    }
    return std::nullopt;
}

void Win32Toolkit::Apply(Window& w, const std::string& control, Setting what, int value) {
    auto& o = static_cast<Open&>(w);
    if (what == Setting::TimerPeriod) {
        auto it = o.timers.find(control);
        if (it == o.timers.end()) return;
        if (value <= 0)
            KillTimer(o.hwnd, it->second);
        else
            SetTimer(o.hwnd, it->second, static_cast<UINT>(value), nullptr);
        return;
    }
    const HWND c = Control(w, control);
    if (!c) return;
    if (what == Setting::Enabled) EnableWindow(c, value != 0);
    if (what == Setting::Position) {
        SendMessageW(c, PBM_SETPOS, static_cast<WPARAM>(value), 0);
        PBRANGE range{};
        SendMessageW(c, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
        taskbar_.Show(o.hwnd, value, range.iLow, range.iHigh);  // the taskbar button shows the same
    }
}

int Win32Toolkit::MessageBox(const std::string& text, const std::string& title, int flags) {
    // Task-modal: the program's windows are disabled while it shows; the tray's messages still arrive.
    UINT type = MB_TASKMODAL | ((flags & 0xF) == kMbOkCancel ? MB_OKCANCEL : MB_OK);
    if ((flags & 0xF0) == kMbStopOk) type |= MB_ICONHAND;
    return ::MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), type) == IDOK ? kAnswerOk : kAnswerCancel;
}

void Win32Toolkit::PostToGui(std::function<void()> fn) {
    auto* heap = new std::function<void()>(std::move(fn));
    if (!PostMessageW(queue_, kRunMessage, 0, reinterpret_cast<LPARAM>(heap))) delete heap;
}

bool Win32Toolkit::KeyboardMessage(const MSG& m) {
    if (m.message != WM_KEYDOWN || (m.wParam != VK_ESCAPE && m.wParam != VK_TAB)) return false;
    // A drop-down list that is open takes its own keys (Esc closes the list, not the window). The focus is the
    // combo box itself, or the edit box inside one that has it.
    if (HWND focus = GetFocus()) {
        const HWND combo = IsClass(focus, L"ComboBox") ? focus : GetParent(focus);
        if (combo && IsClass(combo, L"ComboBox") && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) return false;
    }
    Open* o = FindHwnd(GetAncestor(m.hwnd, GA_ROOT));
    if (!o) return false;
    if (m.wParam == VK_ESCAPE) {
        PostMessageW(o->hwnd, WM_CLOSE, 0, 0);  // the same request as the close button
        return true;
    }
    MoveFocus(*o, GetKeyState(VK_SHIFT) < 0);
    return true;
}

void Win32Toolkit::MoveFocus(Open& o, bool backwards) {
    // Tab runs through the plan's keyboard stops that are shown and enabled, wrapping around.
    std::vector<HWND> stops;
    for (const std::size_t i : o.plan.tabOrder) {
        auto c = o.controls.find(o.plan.controls[i].def->name);
        if (c != o.controls.end() && IsWindowVisible(c->second) && IsWindowEnabled(c->second))
            stops.push_back(c->second);
    }
    HWND focus = GetFocus();
    std::size_t at = host::kNone;
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focus || IsChild(stops[i], focus)) at = i;
    if (const std::size_t next = host::NextStop(at, stops.size(), backwards); next != host::kNone)
        SetFocus(stops[next]);
}

int Win32Toolkit::RunEventLoop() {
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (BrowserTakesKey(m) || KeyboardMessage(m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return static_cast<int>(m.wParam);
}

}  // namespace mj::platform::win32
