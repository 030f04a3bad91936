// The skin engine on Windows: a DLL the program writes out and loads by name, reading the same skin files as on
// Linux with the same results. It restyles the windows of the thread that attaches a skin, and every window that
// thread opens later: backgrounds and text colours through WM_CTLCOLOR*, push buttons drawn in the skin's colours,
// drop-down lists drawn as skinned buttons with their lists in the edit colours, progress bars in the skin's two.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include <map>
#include <string>
#include <vector>

#include "platform/engines/skinformat/SkinFormat.h"
#include "platform/win32/WebBrowserBox.h"
#include "platform/win32/Wide.h"

namespace {

using namespace mj::skin;

constexpr UINT_PTR kSubclassId = 0x4D4A;  // "MJ"
// The subclass's data: how a control wears the skin.
constexpr DWORD_PTR kColouredByParent = 0;  // its parent answers WM_CTLCOLOR* with the skin's colours
constexpr DWORD_PTR kPaintedWhole = 1;      // a combo box, its list, a progress bar: the engine paints all of it

struct Look {
    bool attached = false;
    COLORREF window = 0, text = 0, button = 0, buttonText = 0, buttonPressed = 0, buttonDisabled = 0,
             buttonDisabledText = 0, border = 0, edit = 0, editText = 0, progress = 0, progressChunk = 0;
    HBRUSH windowBrush = nullptr, editBrush = nullptr;
    std::map<COLORREF, COLORREF> recolour;  // a definition's own text colour -> the skin's, when it may
};
Look g_look;
HHOOK g_hook = nullptr;

COLORREF Colour(const Skin& s, const char* key) {
    Rgb c;
    ParseColour(s.Get(key), c);
    return RGB(c.r, c.g, c.b);
}

bool IsClass(HWND w, const wchar_t* name) {
    wchar_t cls[32];
    return GetClassNameW(w, cls, 32) && lstrcmpiW(cls, name) == 0;
}

bool IsPushButton(HWND w) {
    if (!IsClass(w, L"Button")) return false;
    const LONG_PTR type = GetWindowLongPtrW(w, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Frame(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

void DrawButton(const DRAWITEMSTRUCT& d) {
    const bool pressed = d.itemState & ODS_SELECTED, disabled = d.itemState & ODS_DISABLED;
    Fill(d.hDC, d.rcItem, disabled ? g_look.buttonDisabled : pressed ? g_look.buttonPressed : g_look.button);
    Frame(d.hDC, d.rcItem, g_look.border);
    wchar_t text[256];
    const int n = GetWindowTextW(d.hwndItem, text, 256);
    SetBkMode(d.hDC, TRANSPARENT);
    SetTextColor(d.hDC, disabled ? g_look.buttonDisabledText : g_look.buttonText);
    RECT r = d.rcItem;
    if (pressed) OffsetRect(&r, 1, 1);
    DrawTextW(d.hDC, text, n, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (d.itemState & ODS_FOCUS) {
        InflateRect(&r, -3, -3);
        DrawFocusRect(d.hDC, &r);
    }
}

HWND ListOf(HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return GetComboBoxInfo(combo, &info) ? info.hwndList : nullptr;
}

void WriteIn(HDC dc, HWND fontOf, const std::wstring& text, RECT r, COLORREF ink) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(fontOf, WM_GETFONT, 0, 0));
    const HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    // A quarter of the text's height in from the edge, so that the gap grows with the DPI.
    TEXTMETRICW m{};
    GetTextMetricsW(dc, &m);
    r.left += std::max(2L, m.tmHeight / 4);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (old) SelectObject(dc, old);
}

std::wstring ItemText(HWND w, UINT lengthMessage, UINT textMessage, WPARAM item) {
    const LRESULT n = SendMessageW(w, lengthMessage, item, 0);
    if (n <= 0) return {};
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const LRESULT got = SendMessageW(w, textMessage, item, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

// A drop-down list's closed face, as a skinned button: the choice at the left, the arrow at the right, framed in
// the accent while it has the keyboard.
void PaintCombo(HWND w, HDC dc) {
    RECT r;
    GetClientRect(w, &r);
    const bool enabled = IsWindowEnabled(w);
    const COLORREF ink = enabled ? g_look.buttonText : g_look.buttonDisabledText;
    Fill(dc, r, enabled ? g_look.button : g_look.buttonDisabled);
    Frame(dc, r, GetFocus() == w ? g_look.progressChunk : g_look.border);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(w, &info)) return;
    const RECT& b = info.rcButton;
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    const int half = std::max(2, static_cast<int>(b.right - b.left) / 5);
    const POINT arrow[3] = {{cx - half, cy - half / 2}, {cx + half, cy - half / 2}, {cx, cy + half / 2 + 1}};
    HBRUSH fill = CreateSolidBrush(ink);
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    const HGDIOBJ oldBrush = SelectObject(dc, fill), oldPen = SelectObject(dc, pen);
    Polygon(dc, arrow, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(fill);
    DeleteObject(pen);
    const LRESULT chosen = SendMessageW(w, CB_GETCURSEL, 0, 0);
    if (chosen != CB_ERR)
        WriteIn(dc, w, ItemText(w, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<WPARAM>(chosen)), info.rcItem, ink);
}

// The open list: the edit colours, and the item under the pointer or the keys in the accent.
void PaintList(HWND list, HDC dc) {
    RECT client;
    GetClientRect(list, &client);
    Fill(dc, client, g_look.edit);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0), chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
    for (LRESULT i = std::max<LRESULT>(0, SendMessageW(list, LB_GETTOPINDEX, 0, 0)); i < count; ++i) {
        RECT r;
        if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)) == LB_ERR ||
            r.top >= client.bottom)
            break;
        if (i == chosen) Fill(dc, r, g_look.progressChunk);
        WriteIn(dc, list, ItemText(list, LB_GETTEXTLEN, LB_GETTEXT, static_cast<WPARAM>(i)), r,
                i == chosen ? GetSysColor(COLOR_HIGHLIGHTTEXT) : g_look.editText);
    }
}

// A combo box and its list also paint themselves outside WM_PAINT (a new choice, the focus, the pointer moving
// over the list): after each such message the skin's look is painted over again. A progress bar only invalidates.
bool PaintsItself(UINT msg) {
    switch (msg) {
        case CB_SETCURSEL:
        case CB_SELECTSTRING:
        case CB_SHOWDROPDOWN:
        case LB_SETCURSEL:
        case LB_SETTOPINDEX:
        case WM_ENABLE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_MOUSEWHEEL:
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_CHAR:
        case WM_TIMER:
        case WM_VSCROLL:
        case WM_COMMAND:
        case WM_CAPTURECHANGED:
        case WM_SETFONT: return true;
        default: return false;
    }
}

// A progress bar as on Linux: the skin's ground in a frame, and the part done in its accent.
void PaintProgress(HWND w, HDC dc) {
    RECT r;
    GetClientRect(w, &r);
    Fill(dc, r, g_look.progress);
    Frame(dc, r, g_look.border);
    const auto low = static_cast<double>(SendMessageW(w, PBM_GETRANGE, TRUE, 0));
    const auto high = static_cast<double>(SendMessageW(w, PBM_GETRANGE, FALSE, 0));
    const auto pos = static_cast<double>(SendMessageW(w, PBM_GETPOS, 0, 0));
    if (high <= low || pos <= low) return;
    RECT done = r;
    InflateRect(&done, -1, -1);
    done.right = done.left + static_cast<LONG>((done.right - done.left) * std::min(1.0, (pos - low) / (high - low)));
    Fill(dc, done, g_look.progressChunk);
}

// Paints a skinned combo box, its list or a progress bar.
void PaintWhole(HWND w, HDC dc) {
    // The DC may be the caller's (WM_PRINTCLIENT): it gets it back as it was.
    const int saved = SaveDC(dc);
    if (IsClass(w, L"ComboBox"))
        PaintCombo(w, dc);
    else if (IsClass(w, L"ComboLBox"))
        PaintList(w, dc);
    else
        PaintProgress(w, dc);
    RestoreDC(dc, saved);
}

// The text colour a control shows: the skin's, or the one its window definition gave it (kept in the "mjText"
// property by the toolkit), mapped when the skin may recolour it.
COLORREF TextOf(HWND control, COLORREF fallback) {
    if (HANDLE own = GetPropW(control, L"mjText")) {
        const COLORREF c = static_cast<COLORREF>(reinterpret_cast<UINT_PTR>(own) & 0xFFFFFF);
        const auto it = g_look.recolour.find(c);
        return it == g_look.recolour.end() ? c : it->second;
    }
    return fallback;
}

LRESULT CALLBACK Styled(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR kind) {
    if (g_look.attached && kind == kPaintedWhole) {
        if (msg == WM_PAINT || msg == WM_PRINTCLIENT) {
            if (wp) {
                PaintWhole(w, reinterpret_cast<HDC>(wp));
            } else {
                PAINTSTRUCT ps;
                PaintWhole(w, BeginPaint(w, &ps));
                EndPaint(w, &ps);
            }
            return 0;
        }
        if (msg == WM_ERASEBKGND) return 1;  // all of it is painted by the above
        const LRESULT result = DefSubclassProc(w, msg, wp, lp);
        if (PaintsItself(msg) && IsWindow(w) && IsWindowVisible(w) && !IsClass(w, PROGRESS_CLASSW)) {
            HDC dc = GetDC(w);
            PaintWhole(w, dc);
            ReleaseDC(w, dc);
        }
        return result;
    }
    if (g_look.attached) {
        switch (msg) {
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG: {
                HDC dc = reinterpret_cast<HDC>(wp);
                HWND control = reinterpret_cast<HWND>(lp);
                SetTextColor(dc, TextOf(control, g_look.text));
                SetBkColor(dc, g_look.window);
                // A read-only edit asks as a static: it keeps the edit colours.
                if (IsClass(control, L"Edit")) {
                    SetTextColor(dc, g_look.editText);
                    SetBkColor(dc, g_look.edit);
                    return reinterpret_cast<LRESULT>(g_look.editBrush);
                }
                if (GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_TRANSPARENT) {
                    SetBkMode(dc, TRANSPARENT);
                    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
                }
                return reinterpret_cast<LRESULT>(g_look.windowBrush);
            }
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX: {
                HDC dc = reinterpret_cast<HDC>(wp);
                SetTextColor(dc, g_look.editText);
                SetBkColor(dc, g_look.edit);
                return reinterpret_cast<LRESULT>(g_look.editBrush);
            }
            case WM_ERASEBKGND: {
                RECT r;
                GetClientRect(w, &r);
                FillRect(reinterpret_cast<HDC>(wp), &r, g_look.windowBrush);
                return 1;
            }
            case WM_DRAWITEM: {
                const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
                if (d->CtlType == ODT_BUTTON && GetPropW(d->hwndItem, L"mjSkinned")) {
                    DrawButton(*d);
                    return TRUE;
                }
                break;
            }
            default: break;
        }
    }
    return DefSubclassProc(w, msg, wp, lp);
}

// Push buttons become owner-drawn, so that they can wear the skin's colours; the mark says which were ours.
BOOL CALLBACK StyleChild(HWND child, LPARAM) {
    // A page shown by the browser box keeps its own look: its windows are the browser's, not the program's.
    if (mj::platform::win32::EnclosingWebBrowserBox(GetParent(child))) return TRUE;
    if (IsPushButton(child) && !GetPropW(child, L"mjSkinned")) {
        SetPropW(child, L"mjSkinned", reinterpret_cast<HANDLE>(1));
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        SetWindowLongPtrW(child, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
    }
    // A drop-down list's list is a window of its own, outside the window's children. Only the program's kind of
    // combo box is painted whole: one with an edit box, a list always shown or items drawn by their owner keeps
    // the parent's colours.
    const LONG_PTR comboStyle = GetWindowLongPtrW(child, GWL_STYLE);
    const bool combo = IsClass(child, L"ComboBox") && (comboStyle & 3) == CBS_DROPDOWNLIST &&
                       !(comboStyle & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
    if (combo)
        if (HWND list = ListOf(child)) SetWindowSubclass(list, Styled, kSubclassId, kPaintedWhole);
    // Group boxes and other containers colour their own children. The window's redraw repaints them all.
    SetWindowSubclass(child, Styled, kSubclassId,
                      combo || IsClass(child, PROGRESS_CLASSW) ? kPaintedWhole : kColouredByParent);
    return TRUE;
}

// Back to the system's look: buttons drawn by the system again.
BOOL CALLBACK UnstyleChild(HWND child, LPARAM) {
    if (IsClass(child, L"ComboBox"))
        if (HWND list = ListOf(child)) RemoveWindowSubclass(list, Styled, kSubclassId);
    if (RemovePropW(child, L"mjSkinned")) {
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        SetWindowLongPtrW(child, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_PUSHBUTTON);
    }
    RemoveWindowSubclass(child, Styled, kSubclassId);
    return TRUE;
}

// Which look a window wears: a window already styled with the current look is not styled again when shown.
UINT_PTR g_lookNumber = 0;

void StyleWindow(HWND top) {
    SetPropW(top, L"mjSkinLook", reinterpret_cast<HANDLE>(g_lookNumber));
    SetWindowSubclass(top, Styled, kSubclassId, kColouredByParent);
    EnumChildWindows(top, StyleChild, 0);
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

BOOL CALLBACK StyleTop(HWND top, LPARAM) {
    // A drop-down list's list is a top-level window too: it is styled with its combo box.
    if (!IsClass(top, L"ComboLBox")) StyleWindow(top);
    return TRUE;
}

BOOL CALLBACK UnstyleTop(HWND top, LPARAM) {
    RemovePropW(top, L"mjSkinLook");
    RemoveWindowSubclass(top, Styled, kSubclassId);
    EnumChildWindows(top, UnstyleChild, 0);
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    return TRUE;
}

// Windows opened later are styled once they and their controls exist: when they are first shown.
LRESULT CALLBACK Watch(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION && g_look.attached) {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(lp);
        if (m->message == WM_SHOWWINDOW && m->wParam && !GetParent(m->hwnd) &&
            reinterpret_cast<UINT_PTR>(GetPropW(m->hwnd, L"mjSkinLook")) != g_lookNumber)
            StyleWindow(m->hwnd);
    }
    return CallNextHookEx(g_hook, code, wp, lp);
}

void Apply(const Skin& s) {
    Look look;
    look.attached = true;
    look.window = Colour(s, "window");
    look.text = Colour(s, "text");
    look.button = Colour(s, "button");
    look.buttonText = Colour(s, "button.text");
    look.buttonPressed = Colour(s, "button.pressed");
    look.buttonDisabled = Colour(s, "button.disabled");
    look.buttonDisabledText = Colour(s, "button.disabled.text");
    look.border = Colour(s, "border");
    look.edit = Colour(s, "edit");
    look.editText = Colour(s, "edit.text");
    look.progress = Colour(s, "progress");
    look.progressChunk = Colour(s, "progress.chunk");
    look.windowBrush = CreateSolidBrush(look.window);
    look.editBrush = CreateSolidBrush(look.edit);
    if (s.flags & kFlagMayRecolour)
        for (const auto& [key, value] : s.values)
            if (key.rfind("map.", 0) == 0) {
                std::string hex = key.substr(3);  // ".rrggbb"
                hex[0] = '#';
                Rgb from, to;
                if (ParseColour(hex, from) && ParseColour(value, to))
                    look.recolour[RGB(from.r, from.g, from.b)] = RGB(to.r, to.g, to.b);
            }
    if (g_look.windowBrush) DeleteObject(g_look.windowBrush);
    if (g_look.editBrush) DeleteObject(g_look.editBrush);
    g_look = std::move(look);
    ++g_lookNumber;
    if (!g_hook) g_hook = SetWindowsHookExW(WH_CALLWNDPROC, Watch, nullptr, GetCurrentThreadId());
    EnumThreadWindows(GetCurrentThreadId(), StyleTop, 0);
}

// The file's bytes, when it is a regular file of a skin's size; a reparse point is never followed.
bool ReadSkinFile(const char* path, std::vector<unsigned char>& bytes) {
    HANDLE h = CreateFileW(mj::platform::win32::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size) && size.QuadPart >= 0 &&
              size.QuadPart <= static_cast<LONGLONG>(kMaxFileSize);
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        ok = bytes.empty() ||
             (ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
    }
    CloseHandle(h);
    return ok;
}

}  // namespace

extern "C" {

// Attaches the skin in the file (a UTF-8 path); on any refusal nothing changes.
__declspec(dllexport) int SkinAttachEx(const char* path, const char* password) {
    if (!IsGUIThread(FALSE)) return kNoApplication;
    Skin skin;
    const Result r = Load(path, password, ReadSkinFile, skin);
    if (r == kAttached) Apply(skin);
    return r;
}

// Puts the system's own look back: no skin attached.
__declspec(dllexport) int SkinAttach() {
    if (!IsGUIThread(FALSE)) return kNoApplication;
    g_look.attached = false;
    EnumThreadWindows(GetCurrentThreadId(), UnstyleTop, 0);
    return kAttached;
}
}
