// Looks at the running program's windows from outside, for the GUI checks under Wine (tests/windows/gui.sh).
//   mj_inspect check WINDOW [CONTROL=TEXT]...
//                                     every control of the definition is there: kind, place (scaled to the
//                                     window's DPI), text, shown and not cut by the window's edge, stacking; a
//                                     CONTROL=TEXT names a text the program gives it at its start
//   mj_inspect where WINDOW CONTROL   prints the screen point at the middle of a control, for real input
//   mj_inspect text WINDOW CONTROL    prints the control's text as it shows now
//   mj_inspect colour WINDOW CONTROL  prints the colour most of the control's pixels show, as #rrggbb
//   mj_inspect row WINDOW             prints the colour of the row under the pointer in WINDOW's open drop-down list
//   mj_inspect dpi WINDOW             prints the dots per inch the window is shown at
//   mj_inspect button CAPTION TEXT    prints the screen point at the middle of a message box's button
//   mj_inspect rect WINDOW            prints the window's outer rectangle on the screen: x y width height
//   mj_inspect front WINDOW           the window is the foreground window
//   mj_inspect caption WINDOW active|inactive
//                                     its title bar is drawn in those caption colours, as read from the screen
//   mj_inspect pixels WINDOW          every picture box shows its picture, pixel for pixel from the top-left
// WINDOW is a definition's name; CONTROL is the name of its constant in code (kSearchBox). Exit status: 0 when all
// holds, 1 when something differs, 2 when the window is not shown.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "forms/Definitions.h"
#include "forms/Names.h"
#include "platform/engines/jpeg/Jpeg.h"
#include "platform/win32/Wide.h"

namespace {

using mj::platform::ControlDef;
using mj::platform::ControlKind;
using mj::platform::WindowDef;
using mj::platform::win32::Utf8;
using mj::platform::win32::Wide;

const WindowDef* Definition(const char* name) {
    for (const WindowDef* d : mj::forms::AllWindows())
        if (d->name == name) return d;
    return nullptr;
}

const wchar_t* ClassOf(ControlKind k) {
    switch (k) {
        case ControlKind::Button:
        case ControlKind::GroupBox: return L"Button";
        case ControlKind::Label:
        case ControlKind::TransparentLabel: return L"Static";
        case ControlKind::Edit: return L"Edit";
        case ControlKind::ComboBox: return L"ComboBox";
        case ControlKind::ProgressBar: return L"msctls_progress32";
        case ControlKind::Hyperlink: return L"mjHyperlink";
        case ControlKind::PictureBox: return L"mjPicture";
        case ControlKind::WebBrowser: return L"mjBrowser";
        case ControlKind::Timer: break;
    }
    return L"";
}

UINT g_dpi = 96;  // the inspected window's: the design's places are scaled as the program scales them

int Scaled(int length) {
    return MulDiv(length, static_cast<int>(g_dpi), 96);
}

// The place in the window's client area: a group box's controls are placed relative to it.
RECT PlaceOf(const WindowDef& def, const ControlDef& c) {
    int x = c.place.left, y = c.place.top;
    for (const ControlDef* p = def.Find(c.parent); p; p = def.Find(p->parent)) {
        x += p->place.left;
        y += p->place.top;
    }
    return {Scaled(x), Scaled(y), Scaled(x) + Scaled(c.place.width), Scaled(y) + Scaled(c.place.height)};
}

struct Child {
    HWND hwnd;
    std::wstring cls;
    RECT rect;  // in the window's client area
};

std::vector<Child> ChildrenOf(HWND top) {
    std::vector<Child> out;
    for (HWND w = GetWindow(top, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&r), 2);
        out.push_back({w, cls, r});
    }
    return out;
}

// Asked of the control itself: GetWindowText of another process's window reads only the title it was made with.
std::string TextOf(HWND w) {
    std::wstring s(static_cast<std::size_t>(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(SendMessageW(w, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()))));
    return Utf8(s);
}

// The child realising `c`: of its kind, at its place (a combo box's height is its list's), and not yet taken by
// another control.
const Child* Match(const std::vector<Child>& children, const RECT& at, const ControlDef& c,
                   std::set<const Child*>* taken = nullptr) {
    for (const Child& ch : children) {
        if (taken && taken->contains(&ch)) continue;
        if (lstrcmpiW(ch.cls.c_str(), ClassOf(c.kind)) != 0) continue;
        if (ch.rect.left != at.left || ch.rect.top != at.top || ch.rect.right != at.right) continue;
        if (c.kind != ControlKind::ComboBox && ch.rect.bottom != at.bottom) continue;
        if (taken) taken->insert(&ch);
        return &ch;
    }
    return nullptr;
}

// The definition's name of a control the scripts name as code does.
const char* ByCode(const WindowDef& def, const std::string& code) {
    for (const mj::forms::ControlName& c : mj::forms::AllControlNames())
        if (def.name == c.window && code == c.code) return c.name;
    std::printf("%s has no control constant %s\n", def.name.c_str(), code.c_str());
    return nullptr;
}

int Check(const WindowDef& def, HWND top, const std::vector<std::string>& given) {
    const std::vector<Child> children = ChildrenOf(top);
    int failures = 0, controls = 0;
    const Child* above = nullptr;  // the stacking is the table's: the first listed on top
    std::set<const Child*> taken;
    for (const ControlDef& c : def.controls) {
        if (c.kind == ControlKind::Timer) continue;
        ++controls;
        const Child* ch = Match(children, PlaceOf(def, c), c, &taken);
        if (!ch) {
            std::printf("missing: %s\n", c.name.c_str());
            ++failures;
            continue;
        }
        if (above && ch < above) {
            std::printf("%s: stacked above a control listed before it\n", c.name.c_str());
            ++failures;
        }
        above = ch;
        const bool shown = (GetWindowLongW(ch->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
        // Nothing shown is cut by the window's edge (a combo box's rectangle includes its list; the web browser box
        // is placed past the edges on purpose, to show a part of the page).
        RECT client;
        GetClientRect(top, &client);
        if (shown && c.kind != ControlKind::WebBrowser &&
            (ch->rect.right > client.right || (c.kind != ControlKind::ComboBox && ch->rect.bottom > client.bottom))) {
            std::printf("%s: cut by the window's edge\n", c.name.c_str());
            ++failures;
        }
        if (shown != c.shown) {
            std::printf("%s: %s\n", c.name.c_str(), shown ? "shown, defined hidden" : "hidden, defined shown");
            ++failures;
        }
        std::string want = c.text;
        if (c.kind == ControlKind::Hyperlink && want.empty()) want = c.webLink ? c.webAddress : c.emailAddress;
        for (const std::string& g : given)
            if (const char* name = ByCode(def, g.substr(0, g.find('='))); name && c.name == name)
                want = g.substr(g.find('=') + 1);
        if (c.kind == ControlKind::ComboBox) {
            const LRESULT n = SendMessageW(ch->hwnd, CB_GETCOUNT, 0, 0);
            if (n != static_cast<LRESULT>(c.items.size())) {
                std::printf("%s: %d items, defined %d\n", c.name.c_str(), static_cast<int>(n),
                            static_cast<int>(c.items.size()));
                ++failures;
            }
        } else if (c.kind != ControlKind::PictureBox && c.kind != ControlKind::WebBrowser &&
                   c.kind != ControlKind::ProgressBar && TextOf(ch->hwnd) != want) {
            std::printf("%s: text \"%s\", defined \"%s\"\n", c.name.c_str(), TextOf(ch->hwnd).c_str(), want.c_str());
            ++failures;
        }
    }
    if (children.size() != static_cast<std::size_t>(controls)) {
        std::printf("%d child windows for %d controls\n", static_cast<int>(children.size()), controls);
        ++failures;
    }
    std::printf("%s: %d controls, %d differences\n", def.name.c_str(), controls, failures);
    return failures ? 1 : 0;
}

// A control's definition, by its constant's name.
const ControlDef* DefinitionOf(const WindowDef& def, const std::string& control) {
    const char* name = ByCode(def, control);
    return name ? def.Find(name) : nullptr;
}

int Where(const WindowDef& def, HWND top, const std::string& control) {
    const ControlDef* c = DefinitionOf(def, control);
    if (!c) return 2;
    const RECT r = PlaceOf(def, *c);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(top, &p);
    std::printf("%ld %ld\n", static_cast<long>(p.x), static_cast<long>(p.y));
    return 0;
}

// The native window of a definition's control, by its constant's name; the exit status when there is none (2: no
// such control, 1: not found in the window).
HWND ControlWindow(const WindowDef& def, HWND top, const std::string& control, int& status) {
    const ControlDef* c = DefinitionOf(def, control);
    const std::vector<Child> children = ChildrenOf(top);
    const Child* ch = c ? Match(children, PlaceOf(def, *c), *c) : nullptr;
    status = !c ? 2 : !ch ? 1 : 0;
    return ch ? ch->hwnd : nullptr;
}

int Text(const WindowDef& def, HWND top, const std::string& control) {
    int status = 0;
    const HWND w = ControlWindow(def, top, control, status);
    if (w) std::printf("%s\n", TextOf(w).c_str());
    return status;
}

// Prints the colour most of the screen's pixels in r have, as #rrggbb.
int MostColour(const RECT& r) {
    std::map<COLORREF, int> seen;
    HDC dc = GetDC(nullptr);
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) ++seen[GetPixel(dc, x, y)];
    ReleaseDC(nullptr, dc);
    const auto most =
        std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most == seen.end()) return 1;
    std::printf("#%02x%02x%02x\n", GetRValue(most->first), GetGValue(most->first), GetBValue(most->first));
    return 0;
}

// A control's face or ground: the colour most of its pixels on the screen have.
int Colour(const WindowDef& def, HWND top, const std::string& control) {
    int status = 0;
    const HWND w = ControlWindow(def, top, control, status);
    if (!w) return status;
    RECT r;
    GetWindowRect(w, &r);
    return MostColour(r);
}

// The row under the pointer of an open drop-down list: the colour most of the pixels across the list at the
// pointer's height have.
int RowUnderPointer() {
    POINT p;
    GetCursorPos(&p);
    const HWND list = WindowFromPoint(p);
    wchar_t cls[32] = {};
    if (!list || !GetClassNameW(list, cls, 32) || lstrcmpiW(cls, L"ComboLBox") != 0) {
        std::printf("no open drop-down list under the pointer\n");
        return 1;
    }
    RECT r;
    GetWindowRect(list, &r);
    return MostColour({r.left, p.y, r.right, p.y + 1});
}

int Pixels(const WindowDef& def, HWND top) {
    const std::vector<Child> children = ChildrenOf(top);
    int failures = 0, compared = 0;
    for (const ControlDef& c : def.controls) {
        if (c.kind != ControlKind::PictureBox) continue;
        const Child* ch = Match(children, PlaceOf(def, c), c);
        const mj::platform::jpeg::Picture pic = mj::platform::jpeg::Decode(c.picture);
        if (!ch || pic.Empty()) {
            std::printf("%s: %s\n", c.name.c_str(), ch ? "the picture does not decode" : "missing");
            ++failures;
            continue;
        }
        // Read from the screen: another process's window surface cannot be read through its own DC.
        POINT origin{0, 0};
        ClientToScreen(ch->hwnd, &origin);
        HDC dc = GetDC(nullptr);
        const int w = std::min(pic.width, c.place.width), h = std::min(pic.height, c.place.height);
        int wrong = 0;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3) {
                const std::uint8_t* want = &pic.rgb[(static_cast<std::size_t>(y) * pic.width + x) * 3];
                const COLORREF got = GetPixel(dc, origin.x + x, origin.y + y);
                ++compared;
                if (GetRValue(got) != want[0] || GetGValue(got) != want[1] || GetBValue(got) != want[2]) {
                    if (wrong++ < 5)
                        std::printf("%s (%d,%d): %02x%02x%02x, the picture has %02x%02x%02x\n", c.name.c_str(), x, y,
                                    GetRValue(got), GetGValue(got), GetBValue(got), want[0], want[1], want[2]);
                }
            }
        ReleaseDC(nullptr, dc);
        if (wrong) {
            std::printf("%s: %d of the compared pixels differ\n", c.name.c_str(), wrong);
            ++failures;
        }
    }
    std::printf("%s: %d pixels compared, %d boxes differ\n", def.name.c_str(), compared, failures);
    return failures || compared == 0 ? 1 : 0;
}

// The caption colour at x of a title bar from left to right: a gradient from the first colour to the second when the
// system draws gradients, else the first alone.
COLORREF CaptionAt(int first, int second, int x, int left, int right) {
    BOOL gradient = FALSE;
    SystemParametersInfoW(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
    const COLORREF a = GetSysColor(first), b = gradient ? GetSysColor(second) : a;
    const double t = right > left ? static_cast<double>(x - left) / (right - left) : 0;
    const auto mix = [t](int from, int to) { return static_cast<int>(from + (to - from) * t + 0.5); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

bool Near(COLORREF x, COLORREF y) {
    const auto d = [](int p, int q) { return p > q ? p - q : q - p; };
    return d(GetRValue(x), GetRValue(y)) <= 12 && d(GetGValue(x), GetGValue(y)) <= 12 &&
           d(GetBValue(x), GetBValue(y)) <= 12;
}

// Reads the title bar's middle row from the screen and counts the pixels in the active and in the inactive caption
// colours (the caption's text and buttons are neither): the one with more is how the title bar is drawn. Another
// process's idea of which window is active cannot be asked; the screen is what the user sees.
int Caption(HWND top, const std::string& want) {
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    if (!GetWindowInfo(top, &info)) return 2;
    const int left = info.rcWindow.left + static_cast<int>(info.cxWindowBorders);
    const int right = info.rcWindow.right - static_cast<int>(info.cxWindowBorders);
    const int y = (info.rcWindow.top + static_cast<int>(info.cyWindowBorders) + info.rcClient.top) / 2;
    HDC dc = GetDC(nullptr);
    int active = 0, inactive = 0, samples = 0;
    for (int x = left; x < right; x += 2, ++samples) {
        const COLORREF got = GetPixel(dc, x, y);
        if (Near(got, CaptionAt(COLOR_ACTIVECAPTION, COLOR_GRADIENTACTIVECAPTION, x, left, right))) ++active;
        if (Near(got, CaptionAt(COLOR_INACTIVECAPTION, COLOR_GRADIENTINACTIVECAPTION, x, left, right))) ++inactive;
    }
    ReleaseDC(nullptr, dc);
    const char* drawn = active * 4 < samples && inactive * 4 < samples ? "in neither caption's colours"
                        : active > inactive                            ? "active"
                                                                       : "inactive";
    std::printf("the title bar is drawn %s (of %d pixels, %d in the active caption's colours, %d in the inactive's)\n",
                drawn, samples, active, inactive);
    return want == drawn ? 0 : 1;
}

int BoxButton(const std::wstring& caption, const std::wstring& text) {
    HWND box = FindWindowW(L"#32770", caption.c_str());
    HWND button = box ? FindWindowExW(box, nullptr, L"Button", text.c_str()) : nullptr;
    if (!button || !IsWindowVisible(button)) return 2;
    RECT r;
    GetWindowRect(button, &r);
    std::printf("%ld %ld\n", static_cast<long>((r.left + r.right) / 2), static_cast<long>((r.top + r.bottom) / 2));
    return 0;
}

}  // namespace

int main() {
    // Real pixels, as the program (which is DPI-aware) sees them.
    SetProcessDPIAware();
    // The narrow arguments are in the ANSI code page; control names are Chinese.
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(Utf8(wide[i]));
    LocalFree(wide);
    if (args.size() < 3) return 2;
    if (args[1] == "button" && args.size() > 3) return BoxButton(Wide(args[2]), Wide(args[3]));
    const WindowDef* def = Definition(args[2].c_str());
    if (!def) {
        std::printf("no window definition %s\n", args[2].c_str());
        return 2;
    }
    HWND top = FindWindowW(L"mjWindow", Wide(def->caption).c_str());
    if (!top || !IsWindowVisible(top)) {
        std::printf("%s is not shown\n", args[2].c_str());
        return 2;
    }
    using DpiFn = UINT(WINAPI*)(HWND);
    if (const auto forWindow = reinterpret_cast<DpiFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow"))))
        g_dpi = forWindow(top) ? forWindow(top) : 96;
    if (args[1] == "dpi") {
        std::printf("%u\n", g_dpi);
        return 0;
    }
    if (args[1] == "check") return Check(*def, top, {args.begin() + 3, args.end()});
    if (args[1] == "where" && args.size() > 3) return Where(*def, top, args[3]);
    if (args[1] == "pixels") return Pixels(*def, top);
    if (args[1] == "text" && args.size() > 3) return Text(*def, top, args[3]);
    if (args[1] == "colour" && args.size() > 3) return Colour(*def, top, args[3]);
    if (args[1] == "row") return RowUnderPointer();
    if (args[1] == "rect") {
        RECT r;
        GetWindowRect(top, &r);
        std::printf("%ld %ld %ld %ld\n", static_cast<long>(r.left), static_cast<long>(r.top),
                    static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
        return 0;
    }
    if (args[1] == "explorer-restart") {
        // What a restarted Explorer does to the program: its notification area starts empty, and every top-level
        // window is told the taskbar was created.
        NOTIFYICONDATAW n{};
        n.cbSize = sizeof n;
        n.hWnd = top;
        n.uID = 1;
        Shell_NotifyIconW(NIM_DELETE, &n);
        SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 2000,
                            nullptr);
        return 0;
    }
    if (args[1] == "caption" && args.size() > 3) return Caption(top, args[3]);
    if (args[1] == "front") {
        if (GetForegroundWindow() == top) return 0;
        wchar_t title[256] = {};
        GetWindowTextW(GetForegroundWindow(), title, 256);
        std::printf("the foreground window is \"%s\"\n", Utf8(title).c_str());
        return 1;
    }
    return 2;
}
