// The Windows skin engine DLL: the same results as on Linux for the same files, and the skin's colours on windows
// opened before and after attaching.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/engines/skinformat/SkinFormat.h"
#include "windows/WinSupport.h"

namespace mj::test {
namespace {

using Attach = int (*)(const char*, const char*);

struct Engine {
    HMODULE lib = LoadLibraryW(L"skinengine\\skinengine.dll");  // built beside the tests, in its own folder
    Attach attach =
        lib ? reinterpret_cast<Attach>(reinterpret_cast<void*>(GetProcAddress(lib, "SkinAttachEx"))) : nullptr;
    ~Engine() {
        if (lib) FreeLibrary(lib);
    }
};

// A built skin, by the Windows name of the build machine's file.
std::string SkinFile(const std::string& name) {
    std::string path = std::string("Z:") + MJ_SKINS_DIR + "/" + name + ".skn";
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

skin::Skin Read(const std::string& name) {
    const std::string bytes = ReadWhole(SkinFile(name));
    skin::Skin s;
    EXPECT_EQ(skin::Parse({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, "", s),
              skin::kAttached);
    return s;
}

COLORREF Colour(const skin::Skin& s, const char* key) {
    skin::Rgb c;
    skin::ParseColour(s.Get(key), c);
    return RGB(c.r, c.g, c.b);
}

struct Window {
    HWND top, label, edit, button, combo, bar;
    Window() {
        top = CreateWindowExW(0, L"mjTestTop", L"觅剧通", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
        label =
            CreateWindowExW(0, L"STATIC", L"标签", WS_CHILD | WS_VISIBLE, 5, 5, 80, 20, top, nullptr, nullptr, nullptr);
        edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 5, 30, 80, 20, top, nullptr, nullptr, nullptr);
        button = CreateWindowExW(0, L"BUTTON", L"按钮", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 5, 55, 80, 24, top,
                                 nullptr, nullptr, nullptr);
        // As the program makes its speed list and its progress bar.
        combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 100, 5, 90,
                                200, top, nullptr, nullptr, nullptr);
        for (const wchar_t* item : {L"高速更新", L"普通更新"})
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        bar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 100, 55, 160, 16, top,
                              nullptr, nullptr, nullptr);
        SendMessageW(bar, PBM_SETRANGE32, 0, 1000);
        SendMessageW(bar, PBM_SETPOS, 500, 0);
    }
    ~Window() { DestroyWindow(top); }
    // What the window answers when its label asks for colours: the brush's colour and the text colour set.
    std::pair<COLORREF, COLORREF> LabelColours() const {
        HDC dc = GetDC(top);
        const auto brush = reinterpret_cast<HBRUSH>(
            SendMessageW(top, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
        LOGBRUSH lb{};
        if (brush) GetObjectW(brush, sizeof lb, &lb);
        const COLORREF text = GetTextColor(dc);
        ReleaseDC(top, dc);
        return {lb.lbColor, text};
    }
};

// A pixel of what a control paints when the system asks it to print itself: its own painting, off the screen.
COLORREF Painted(HWND control, int x, int y) {
    RECT r;
    GetClientRect(control, &r);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    const COLORREF c = GetPixel(dc, x < 0 ? r.right + x : x, y < 0 ? r.bottom + y : y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return c;
}

// The speed list's face, its open list (the chosen row and the rest) and the progress bar's two parts.
struct Drawn {
    COLORREF face, edge, row, list, done, rest;
    bool operator==(const Drawn&) const = default;
};

void PrintTo(const Drawn& d, std::ostream* os) {
    char text[128];
    std::snprintf(text, sizeof text, "face %06lx edge %06lx row %06lx list %06lx done %06lx rest %06lx", d.face, d.edge,
                  d.row, d.list, d.done, d.rest);
    *os << text;
}

Drawn DrawnColours(const Window& w) {
    RECT bar;
    GetClientRect(w.bar, &bar);
    SendMessageW(w.combo, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(w.combo, &info);
    RECT chosen{};
    SendMessageW(info.hwndList, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&chosen));
    const Drawn d{Painted(w.combo, 2, 2),
                  Painted(w.combo, 0, 0),
                  Painted(info.hwndList, 1, (chosen.top + chosen.bottom) / 2),
                  Painted(info.hwndList, 1, -2),
                  Painted(w.bar, bar.right / 4, bar.bottom / 2),
                  Painted(w.bar, bar.right * 3 / 4, bar.bottom / 2)};
    SendMessageW(w.combo, CB_SHOWDROPDOWN, FALSE, 0);
    return d;
}

Drawn SkinColours(const skin::Skin& s) {
    return {Colour(s, "button"), Colour(s, "border"),         Colour(s, "progress.chunk"),
            Colour(s, "edit"),   Colour(s, "progress.chunk"), Colour(s, "progress")};
}

// The common controls of version 6, as the program's manifest asks for them: the controls made while it lives are
// the ones the program gets.
class CommonControls6 {
public:
    CommonControls6() {
        const std::string manifest = folder_.Utf8(L"controls.manifest");
        std::ofstream(std::filesystem::path(platform::win32::Wide(manifest)))
            << R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            << R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><dependency>)"
            << R"(<dependentAssembly><assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls")"
            << R"( version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>)"
            << R"(</dependentAssembly></dependency></assembly>)";
        const std::wstring source = platform::win32::Wide(manifest);
        ACTCTXW ctx{};
        ctx.cbSize = sizeof ctx;
        ctx.lpSource = source.c_str();
        context_ = CreateActCtxW(&ctx);
        active_ = context_ != INVALID_HANDLE_VALUE && ActivateActCtx(context_, &cookie_);
    }
    ~CommonControls6() {
        if (active_) DeactivateActCtx(0, cookie_);
        if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
    }
    bool Active() const { return active_; }

private:
    ChineseFolder folder_;
    HANDLE context_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

void RegisterTopClass() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"mjTestTop";
    RegisterClassW(&wc);
}

TEST(WindowsSkinEngine, TheSameFilesGiveTheSameResults) {
    Engine e;
    ASSERT_NE(e.attach, nullptr) << "skinengine.dll exports SkinAttachEx";
    RegisterTopClass();
    Window w;  // a thread with windows: there is something to restyle
    ChineseFolder dir;
    const std::string notSkin = dir.Utf8(L"不是皮肤.skn"), cut = dir.Utf8(L"截断.skn");
    std::ofstream(std::filesystem::path(platform::win32::Wide(notSkin)), std::ios::binary) << "hello, not a skin";
    const std::string whole = ReadWhole(SkinFile("classic"));
    std::ofstream(std::filesystem::path(platform::win32::Wide(cut)), std::ios::binary)
        << whole.substr(0, whole.size() - 10);
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {dir.Utf8(L"没有.skn"), skin::kUnreadable},
        {notSkin, skin::kNotASkin},
        {cut, skin::kTruncated},
        {SkinFile("classic"), skin::kAttached},
    };
    for (const auto& c : cases) EXPECT_EQ(e.attach(c.path.c_str(), ""), c.result) << c.path;
    EXPECT_EQ(e.attach("", ""), skin::kUnreadable);
}

TEST(WindowsSkinEngine, WindowsOpenBeforeAndAfterWearTheSkin) {
    Engine e;
    ASSERT_NE(e.attach, nullptr);
    RegisterTopClass();
    CommonControls6 controls;
    ASSERT_TRUE(controls.Active());
    Window before;
    for (const char* name : {"midnight", "classic"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(e.attach(SkinFile(name).c_str(), ""), skin::kAttached);
        const skin::Skin s = Read(name);
        EXPECT_EQ(before.LabelColours(), std::make_pair(Colour(s, "window"), Colour(s, "text")));
        EXPECT_EQ(GetWindowLongPtrW(before.button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW)
            << "buttons are drawn in the skin's colours";
        Window after;
        ShowWindow(after.top, SW_SHOWNOACTIVATE);  // styled when first shown
        EXPECT_EQ(after.LabelColours(), std::make_pair(Colour(s, "window"), Colour(s, "text")));
        // The drop-down list and the progress bar wear the skin too, not the system's white and blue.
        EXPECT_EQ(DrawnColours(after), SkinColours(s));
        ShowWindow(before.top, SW_SHOWNOACTIVATE);
        EXPECT_EQ(DrawnColours(before), SkinColours(s));
    }
    // A refused file changes nothing.
    EXPECT_EQ(e.attach(SkinFile("nothing-here").c_str(), ""), skin::kUnreadable);
    const skin::Skin classic = Read("classic");
    EXPECT_EQ(before.LabelColours(), std::make_pair(Colour(classic, "window"), Colour(classic, "text")));
    // Without a skin the controls are drawn as the system draws a window that never wore one.
    using Detach = int (*)();
    const auto detach = reinterpret_cast<Detach>(reinterpret_cast<void*>(GetProcAddress(e.lib, "SkinAttach")));
    ASSERT_NE(detach, nullptr);
    EXPECT_EQ(detach(), skin::kAttached);
    Window plain;
    ShowWindow(plain.top, SW_SHOWNOACTIVATE);
    EXPECT_EQ(DrawnColours(before), DrawnColours(plain));
    EXPECT_NE(DrawnColours(plain), SkinColours(classic));
}

}  // namespace
}  // namespace mj::test
