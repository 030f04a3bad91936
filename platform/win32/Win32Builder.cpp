// Realises a window definition as native Win32 windows and controls.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <map>

#include "platform/engines/jpeg/Jpeg.h"
#include "platform/win32/Record.h"
#include "platform/win32/WebBrowserBox.h"
#include "platform/win32/Wide.h"

namespace mj::platform::win32 {
namespace {

// A negative height asks GDI for the character height in pixels rather than the cell height, so 12
// design pixels at 144 DPI become −18. The weight is bold or normal, and the Simplified Chinese
// character set is requested with the family.
HFONT MakeFont(const std::wstring& family, int pixelHeight, bool bold) {
    return CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       family.c_str());
}

// A length of the design (laid out at 96 dots per inch) at the window's DPI.
int Scaled(int length, UINT dpi) {
    // MulDiv multiplies before dividing and rounds: 12 at 120 DPI gives 15, and 75 at 144 DPI
    // gives 113 (112.5 rounded).
    return MulDiv(length, static_cast<int>(dpi), 96);
}

COLORREF Ref(const Rgb& c) {
    return RGB(c.r, c.g, c.b);
}

// --- the hyperlink: the program's own control --------------------------------------------------------------------

struct Link {
    // Text drawn in the box, kept in step with WM_SETTEXT.
    std::wstring caption;
    // Address handed to the shell on a click, Enter or Space; when empty, activating the link does
    // nothing.
    std::string target;
    // Not owned: it points at the toolkit's shell, which the click path calls without checking.
    Shell* shell = nullptr;
    // hover picks the hover colour over all others; visited, set on the first activation, picks
    // the visited colour otherwise.
    bool hover = false, visited = false;
    // Tooltip made by TipWhenCut only when the caption is cut, and destroyed with the link window.
    HWND tip = nullptr;
};

// Each link window owns a Link in its user data, stored by Realise right after creation and
// deleted on WM_NCDESTROY, the last message the window gets. Messages that arrive before it is
// stored see null, so the branches check it.
LRESULT CALLBACK LinkProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* link = reinterpret_cast<Link*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    switch (msg) {
        case WM_NCDESTROY:
            if (link && link->tip) DestroyWindow(link->tip);
            delete link;
            // Cleared so nothing after this reads the freed Link.
            SetWindowLongPtrW(w, GWLP_USERDATA, 0);
            break;
        // Returning TRUE keeps default handling from putting back the class cursor.
        case WM_SETCURSOR: SetCursor(LoadCursorW(nullptr, IDC_HAND)); return TRUE;
        case WM_MOUSEMOVE:
            // Leave tracking ends after one WM_MOUSELEAVE, so it is asked for again each time
            // hover begins; the flag keeps that to once per entry.
            if (link && !link->hover) {
                link->hover = true;
                TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, w, 0};
                TrackMouseEvent(&t);
                InvalidateRect(w, nullptr, TRUE);
            }
            return 0;
        case WM_MOUSELEAVE:
            if (link) link->hover = false;
            InvalidateRect(w, nullptr, TRUE);
            return 0;
        case WM_KEYDOWN:
            // A link is a keyboard stop: Enter or Space opens it, as a click does.
            if (wp != VK_RETURN && wp != VK_SPACE) break;
            // Other keys go on to DefWindowProc; Enter and Space join the click path below.
            [[fallthrough]];
        case WM_LBUTTONDOWN:
            if (link && !link->target.empty()) {
                // Marked visited and repainted before opening, so the colour changes even when
                // opening fails.
                link->visited = true;
                InvalidateRect(w, nullptr, TRUE);
                link->shell->OpenWithFallback(link->target);
            }
            return 0;
        case WM_SETFOCUS:
        // Repainted to draw or erase the focus rectangle, then passed to default handling.
        case WM_KILLFOCUS: InvalidateRect(w, nullptr, TRUE); break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            if (link) {
                RECT r;
                GetClientRect(w, &r);
                HFONT font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
                // The shared default font at the window's DPI stands in when the window answers
                // with no font.
                if (!font) font = DefaultFont(DpiOf(w));
                HGDIOBJ old = SelectObject(dc, font);
                // An address a user must read is shown whole, in a smaller face if need be.
                HFONT smaller = nullptr;
                LOGFONTW lf{};
                // The loop starts from the current font's description and steps its height one
                // pixel toward zero per round, keeping its sign (−16, then −15, −14 …), until the
                // caption fits the client width, the height reaches the scaled smallest size, or
                // measuring fails.
                GetObjectW(font, sizeof lf, &lf);
                const int smallest = Scaled(host::kSmallestPixels, DpiOf(w));
                for (SIZE size{};
                     GetTextExtentPoint32W(dc, link->caption.c_str(), static_cast<int>(link->caption.size()), &size) &&
                     size.cx > r.right && std::abs(lf.lfHeight) > smallest;) {
                    lf.lfHeight += lf.lfHeight < 0 ? 1 : -1;
                    if (smaller) DeleteObject(smaller);
                    smaller = CreateFontIndirectW(&lf);
                    SelectObject(dc, smaller);
                }
                // A transparent background lets the erased box background show behind the text.
                SetBkMode(dc, TRANSPARENT);
                // Hover outranks visited, and visited outranks the plain colour.
                SetTextColor(dc, Ref(link->hover     ? host::kLinkHoverColour
                                     : link->visited ? host::kLinkVisitedColour
                                                     : host::kLinkColour));
                SIZE size{};
                // Measured again in whichever face is now selected, so alignment matches what is
                // drawn.
                GetTextExtentPoint32W(dc, link->caption.c_str(), static_cast<int>(link->caption.size()), &size);
                // A caption wider than its box keeps its start in view.
                const UINT align = size.cx <= r.right ? DT_CENTER : DT_LEFT;
                DrawTextW(dc, link->caption.c_str(), static_cast<int>(link->caption.size()), &r,
                          align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
                // The focus rectangle covers the whole client area.
                if (GetFocus() == w) DrawFocusRect(dc, &r);
                // The original font goes back into the DC before the smaller face is deleted.
                SelectObject(dc, old);
                if (smaller) DeleteObject(smaller);
            }
            EndPaint(w, &ps);
            return 0;
        }
        case WM_SETTEXT:
            // The caption follows the new text; the break lets DefWindowProc store it as the
            // window text too.
            if (link) link->caption = reinterpret_cast<const wchar_t*>(lp);
            InvalidateRect(w, nullptr, TRUE);
            break;
        default: break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// The full address as the tooltip when the caption does not fit its box.
void TipWhenCut(HWND w, Link& link, HINSTANCE instance) {
    // Measured in the font the window reports and against its client width, the same test the
    // painter uses for left alignment; a caption that fits gets no tooltip and link.tip stays
    // null.
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, link.caption.c_str(), static_cast<int>(link.caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    RECT r;
    GetClientRect(w, &r);
    if (size.cx <= r.right) return;
    // Owned by the link window; LinkProc destroys it on WM_NCDESTROY.
    link.tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, w, nullptr, instance, nullptr);
    // The tooltip text comes from the target through LinkTipText, not from the caption.
    std::wstring text = Wide(host::LinkTipText(link.target));
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId the link window itself, so the whole window is the hot area;
    // TTF_SUBCLASS lets the tooltip see the window's mouse messages without LinkProc relaying
    // them.
    ti.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
    ti.hwnd = w;
    ti.uId = reinterpret_cast<UINT_PTR>(w);
    ti.lpszText = text.data();
    SendMessageW(link.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

// --- the picture box: drawn from the top-left, pixel for pixel at 96 DPI, scaled with the window above it ------

LRESULT CALLBACK PictureProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // The user data holds the box's bitmap, owned by the window and deleted on WM_NCDESTROY; it is
    // null when the picture did not decode, and then nothing is drawn.
    auto* bitmap = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(w, GWLP_USERDATA));
    switch (msg) {
        case WM_NCDESTROY:
            if (bitmap) DeleteObject(bitmap);
            SetWindowLongPtrW(w, GWLP_USERDATA, 0);
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            if (bitmap) {
                BITMAP b;
                GetObjectW(bitmap, sizeof b, &b);
                HDC mem = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(mem, bitmap);
                // At 96 DPI the bitmap is copied pixel for pixel; at any other DPI the destination
                // is scaled, e.g. 100×50 at 144 DPI drawn as 150×75.
                if (const UINT dpi = DpiOf(w); dpi == 96) {
                    BitBlt(dc, 0, 0, b.bmWidth, b.bmHeight, mem, 0, 0, SRCCOPY);
                } else {
                    // HALFTONE smooths the stretch, and the brush origin has to be set after
                    // choosing that mode.
                    SetStretchBltMode(dc, HALFTONE);
                    SetBrushOrgEx(dc, 0, 0, nullptr);
                    StretchBlt(dc, 0, 0, Scaled(b.bmWidth, dpi), Scaled(b.bmHeight, dpi), mem, 0, 0, b.bmWidth,
                               b.bmHeight, SRCCOPY);
                }
                SelectObject(mem, old);
                DeleteDC(mem);
            }
            EndPaint(w, &ps);
            return 0;
        }
        default: break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// Decodes the JPEG into a 32-bit top-down DIB section; returns null when decoding gives an empty
// picture or the section cannot be made, and the caller owns what it returns.
HBITMAP BitmapOf(std::span<const unsigned char> jpegBytes) {
    const jpeg::Picture p = jpeg::Decode(jpegBytes);
    if (p.Empty()) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = p.width;
    bi.bmiHeader.biHeight = -p.height;  // top row first
    bi.bmiHeader.biPlanes = 1;
    // Four bytes a pixel keeps every row a multiple of four bytes, so rows need no padding and the
    // flat index below walks every pixel.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    // Decoded pixels are R, G, B; a DIB stores B, G, R and an unused fourth byte, so a red pixel
    // (255, 0, 0) becomes the bytes 0, 0, 255, 0.
    for (std::size_t i = 0, n = static_cast<std::size_t>(p.width) * p.height; i < n; ++i) {
        out[4 * i] = p.rgb[3 * i + 2];
        out[4 * i + 1] = p.rgb[3 * i + 1];
        out[4 * i + 2] = p.rgb[3 * i];
        out[4 * i + 3] = 0;
    }
    return bmp;
}

void RegisterControlClasses(HINSTANCE instance) {
    // Registered once per process, with the instance given on the first call.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterWindowClass(instance, L"mjHyperlink", LinkProc, COLOR_BTNFACE);
    RegisterWindowClass(instance, L"mjPicture", PictureProc, COLOR_BTNFACE);
    RegisterWindowClass(instance, kWebBrowserBoxClass, WebBrowserBoxProc, COLOR_WINDOW);
}

}  // namespace

HFONT DefaultFont(UINT dpi) {
    // The GUI font the windows were laid out for, with a Simplified Chinese face; one for each DPI in use.
    static std::map<UINT, HFONT> fonts;
    // operator[] makes a null entry for a new DPI, which is then filled; these fonts live for the
    // process and LayOut never deletes them. At 120 DPI the height is 15 pixels.
    HFONT& font = fonts[dpi];
    if (!font) font = MakeFont(L"宋体", Scaled(12, dpi), false);
    return font;
}

UINT DpiOf(HWND w) {
    using Fn = UINT(WINAPI*)(HWND);
    // GetDpiForWindow is looked up by name, once, so the program still runs where user32 lacks it.
    static const auto forWindow = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (forWindow)
        if (const UINT dpi = forWindow(w)) return dpi;
    // Without that function, or when it answers 0, the screen's vertical DPI is used, and 96 when
    // even that reads as zero or less.
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The window's outer size for the design's client area at its DPI, with the system's frame around it (a title bar
// that grows with the DPI takes nothing from the controls).
SIZE OuterSize(const WindowDef& def, HWND hwnd, UINT dpi) {
    // The client area is the design's outer size less the design's frame, scaled; the system then
    // adds its own frame at the real DPI. At 144 DPI a design 400 wide with frame width F gets a
    // client (400 − F) × 1.5 wide.
    RECT r{0, 0, Scaled(def.outerWidth - host::kDesignFrameWidth, dpi),
           Scaled(def.outerHeight - host::kDesignFrameHeight, dpi)};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // A menu bar adds to the outer height, so BuildMenus has to run before this.
    const BOOL menu = GetMenu(hwnd) != nullptr;
    using Fn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto forDpi = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    // AdjustWindowRectEx, which works at the system DPI, serves when the per-DPI function is
    // absent or fails.
    if (!forDpi || !forDpi(&r, style, menu, ex, dpi)) AdjustWindowRectEx(&r, style, menu, ex);
    return {r.right - r.left, r.bottom - r.top};
}

// Places and sizes each created control from its window-relative place in the plan, scaled to
// o.dpi, and gives each its font.
void Win32Toolkit::LayOut(Open& o) {
    const UINT dpi = o.dpi;
    std::vector<HFONT> fonts;
    for (const host::ControlPlan& planned : o.plan.controls) {
        const ControlDef& c = *planned.def;
        auto it = o.controls.find(c.name);
        // Controls with no window, such as timers and failed creations, are skipped.
        if (it == o.controls.end()) continue;
        const Place at = planned.onWindow;
        // A combo box's window height also sets how far its list drops, so it gets extra room
        // beyond the design height.
        const int height = Scaled(c.place.height + (c.kind == ControlKind::ComboBox ? 200 : 0), dpi);
        SetWindowPos(it->second, nullptr, Scaled(at.left, dpi), Scaled(at.top, dpi), Scaled(at.width, dpi), height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        HFONT font = DefaultFont(dpi);
        // A control with its own font gets a new one at this DPI, recorded so the next layout can
        // delete it.
        if (c.font) {
            font = MakeFont(Wide(c.font->family), Scaled(c.font->pixelHeight, dpi), c.font->bold);
            fonts.push_back(font);
        }
        SendMessageW(it->second, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // The previous fonts are deleted only after every control has its new one, so no control is
    // left holding a deleted font.
    for (HFONT f : o.fonts) DeleteObject(f);
    o.fonts = std::move(fonts);
}

// Builds the top-level window, then each control in plan order, then fixes stacking, menus,
// layout, size and position, tooltips and first focus; returns false only when the top-level
// window cannot be made.
bool Win32Toolkit::Realise(Window& window) {
    auto& o = static_cast<Open&>(window);
    RegisterControlClasses(instance_);
    const WindowDef& def = o.def;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (def.minimizeButton) style |= WS_MINIMIZEBOX;
    // The taskbar button comes with a top-level window that has no owner. Sized and placed once its DPI is known.
    o.hwnd = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, Wide(def.caption).c_str(), style, 0, 0, def.outerWidth,
                             def.outerHeight, nullptr, nullptr, instance_, nullptr);
    if (!o.hwnd) return false;
    o.native = o.hwnd;
    // The DPI is read from the window, so it comes after creation; every later length is scaled by
    // it.
    o.dpi = DpiOf(o.hwnd);
    if (icon_) {
        SendMessageW(o.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        // The small icon falls back to the big one.
        SendMessageW(o.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(iconSmall_ ? iconSmall_ : icon_));
    }

    // A group box's children are placed relative to it, but are children of the window: their notifications
    // come to the window.
    int id = kFirstControlId;
    // Timers and controls draw ids from one counter, so a timer id never equals a control id.
    for (const host::ControlPlan& planned : o.plan.controls) {
        const ControlDef& c = *planned.def;
        if (c.kind == ControlKind::Timer) {
            const UINT_PTR timer = static_cast<UINT_PTR>(id++);
            o.timers[c.name] = timer;
            o.timerNames[timer] = c.name;
            // A period of zero or less records the timer without starting it.
            if (c.periodMs > 0) SetTimer(o.hwnd, timer, static_cast<UINT>(c.periodMs), nullptr);
            continue;
        }
        // Siblings that overlap are clipped: a control never paints over one that lies above it.
        DWORD cs = WS_CHILD | WS_CLIPSIBLINGS | (c.shown ? WS_VISIBLE : 0) | (host::KeyboardStop(c) ? WS_TABSTOP : 0);
        DWORD ex = 0;
        const wchar_t* cls = L"STATIC";
        std::wstring text = Wide(c.text);
        switch (c.kind) {
            case ControlKind::Button:
                cls = L"BUTTON";
                cs |= BS_PUSHBUTTON;
                break;
            // A transparent label takes the label's styles too.
            case ControlKind::TransparentLabel: ex |= WS_EX_TRANSPARENT; [[fallthrough]];
            case ControlKind::Label:
                cs |= (c.align == Align::Centre  ? SS_CENTER
                       : c.align == Align::Right ? SS_RIGHT
                                                 : SS_LEFT) |
                      SS_NOPREFIX;
                if (!c.wordWrap) cs |= SS_CENTERIMAGE;  // one line, centred from top to bottom
                break;
            case ControlKind::GroupBox:
                cls = L"BUTTON";
                cs |= BS_GROUPBOX;
                break;
            case ControlKind::Edit:
                cls = L"EDIT";
                ex |= WS_EX_CLIENTEDGE;
                cs |=
                    ES_AUTOHSCROLL | (c.multiLine ? ES_MULTILINE | ES_AUTOVSCROLL : 0) | (c.readOnly ? ES_READONLY : 0);
                break;
            case ControlKind::ComboBox:
                cls = L"COMBOBOX";
                cs |= CBS_DROPDOWNLIST | WS_VSCROLL;
                // A drop-down list shows a selected item rather than typed text, so the
                // definition's text is dropped.
                text.clear();
                break;
            case ControlKind::ProgressBar:
                cls = PROGRESS_CLASSW;
                cs |= PBS_SMOOTH;
                break;
            case ControlKind::Hyperlink: {
                cls = L"mjHyperlink";
                text = Wide(host::LinkCaption(c));
                break;
            }
            case ControlKind::PictureBox: cls = L"mjPicture"; break;
            case ControlKind::WebBrowser: cls = kWebBrowserBoxClass; break;
            case ControlKind::Timer: break;
        }
        // Placed, and given its font, by LayOut below (again whenever the window's DPI changes).
        HWND w = CreateWindowExW(ex, cls, text.c_str(), cs, 0, 0, 0, 0, o.hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
        // A control that cannot be created is skipped and takes no id, so ids stay consecutive
        // among created controls.
        if (!w) continue;
        // The id went in as the child's HMENU, which makes it the control id its notifications
        // carry; names maps it back.
        o.names[id++] = c.name;
        o.controls[c.name] = w;
        // The definition's own colour, which the window answers with and a skin may map.
        if (c.textColour && c.kind != ControlKind::Hyperlink)
            SetPropW(w, L"mjText", reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(Ref(*c.textColour)) | 0x1000000));
        switch (c.kind) {
            case ControlKind::ComboBox:
                for (const auto& item : c.items) {
                    // Each item's value rides in its item data, at the index CB_ADDSTRING returns.
                    const LRESULT at =
                        SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item.text).c_str()));
                    SendMessageW(w, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(item.value));
                }
                // The selection is set only after all items exist.
                SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(c.currentIndex), 0);
                break;
            case ControlKind::ProgressBar:
                SendMessageW(w, PBM_SETRANGE32, static_cast<WPARAM>(c.rangeMin), static_cast<LPARAM>(c.rangeMax));
                // The bar starts empty, at the low end of its range.
                SendMessageW(w, PBM_SETPOS, static_cast<WPARAM>(c.rangeMin), 0);
                break;
            case ControlKind::Hyperlink: {
                // Ownership passes to the window: LinkProc deletes it on WM_NCDESTROY.
                auto* link = new Link;
                link->caption = text;
                link->target = host::LinkTarget(c);
                link->shell = &shell_;
                SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(link));
                break;
            }
            case ControlKind::PictureBox:
                // The window takes the bitmap, or null when the picture does not decode.
                SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(BitmapOf(c.picture)));
                break;
            case ControlKind::WebBrowser: StartWebBrowserBox(w, c); break;
            default: break;
        }
    }
    // The first listed lies on top. Children made in table order usually stand so already; each restacking costs
    // the start a little, so the order is only set when it is not right.
    std::vector<HWND> order;
    // order lists the created windows from the end of the stacking list back to its start,
    // skipping those not made.
    for (auto i = o.plan.stacking.rbegin(); i != o.plan.stacking.rend(); ++i)
        if (auto it = o.controls.find(o.plan.controls[*i].def->name); it != o.controls.end())
            order.push_back(it->second);
    // Walking down from the topmost child, stacked counts how many already match order; only a
    // mismatch leads to restacking.
    HWND at = GetWindow(o.hwnd, GW_CHILD);
    std::size_t stacked = 0;
    while (at && stacked < order.size() && at == order[stacked]) {
        at = GetWindow(at, GW_HWNDNEXT);
        ++stacked;
    }
    if (stacked < order.size())
        for (HWND w : order) SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Menus come before sizing because the menu bar changes the outer size.
    BuildMenus(o);
    LayOut(o);
    const SIZE outer = OuterSize(def, o.hwnd, o.dpi);
    // Centred on the primary screen.
    SetWindowPos(o.hwnd, nullptr, (GetSystemMetrics(SM_CXSCREEN) - outer.cx) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - outer.cy) / 2, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // A link's caption is measured in its font: the full address becomes its tooltip when it does not fit.
    for (const host::ControlPlan& planned : o.plan.controls)
        if (auto it = o.controls.find(planned.def->name);
            planned.def->kind == ControlKind::Hyperlink && it != o.controls.end())
            if (auto* link = reinterpret_cast<Link*>(GetWindowLongPtrW(it->second, GWLP_USERDATA)))
                TipWhenCut(it->second, *link, instance_);
    // The keyboard starts where the plan says, once the window is activated.
    if (o.plan.firstFocus != host::kNone)
        if (auto it = o.controls.find(o.plan.controls[o.plan.firstFocus].def->name); it != o.controls.end())
            o.focus = it->second;
    return true;
}

// Every planned menu gets a popup; hidden ones are left off the bar. Item ids run from
// kFirstMenuId across all menus, and menuItems maps each back to its caption.
void Win32Toolkit::BuildMenus(Open& o) {
    HMENU bar = nullptr;
    UINT id = kFirstMenuId;
    for (const host::MenuPlan& m : o.plan.menus) {
        HMENU menu = CreatePopupMenu();
        // A later menu with the same caption replaces the earlier one in this map.
        o.menus[m.menu->caption] = menu;
        if (!m.menu->hidden) {
            // The bar is made only for the first shown menu, so a window whose menus are all
            // hidden has no bar.
            if (!bar) bar = CreateMenu();
            AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(menu), Wide(m.menu->caption).c_str());
        }
        for (const MenuItemDef* item : m.entries) {
            const UINT flags = MF_STRING | (item->disabled ? MF_GRAYED : 0) | (item->ticked ? MF_CHECKED : 0);
            AppendMenuW(menu, flags, id, Wide(item->caption).c_str());
            o.menuItems[id++] = item->caption;
        }
    }
    if (bar) SetMenu(o.hwnd, bar);
}

}  // namespace mj::platform::win32
