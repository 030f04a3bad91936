// The Windows skin engine DLL: the same results as on Linux for the same files, and the skin's colours on windows
// opened before and after attaching.
#include <gtest/gtest.h>

#include <windows.h>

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
    HWND top, label, edit, button;
    Window() {
        top = CreateWindowExW(0, L"mjTestTop", L"觅剧通", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
        label =
            CreateWindowExW(0, L"STATIC", L"标签", WS_CHILD | WS_VISIBLE, 5, 5, 80, 20, top, nullptr, nullptr, nullptr);
        edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 5, 30, 80, 20, top, nullptr, nullptr, nullptr);
        button = CreateWindowExW(0, L"BUTTON", L"按钮", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 5, 55, 80, 24, top,
                                 nullptr, nullptr, nullptr);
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
    }
    // A refused file changes nothing.
    EXPECT_EQ(e.attach(SkinFile("nothing-here").c_str(), ""), skin::kUnreadable);
    const skin::Skin classic = Read("classic");
    EXPECT_EQ(before.LabelColours(), std::make_pair(Colour(classic, "window"), Colour(classic, "text")));
}

}  // namespace
}  // namespace mj::test
