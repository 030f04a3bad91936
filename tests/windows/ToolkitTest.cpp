// The Win32 toolkit's modal windows, driven through its interface under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include "forms/Definitions.h"
#include "forms/Names.h"
#include "platform/WindowDef.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32Toolkit.h"

namespace mj::test {
namespace {

platform::WindowDef Window(const std::string& name) {
    platform::WindowDef def;
    def.name = def.caption = name;
    def.outerWidth = 240;
    def.outerHeight = 120;
    return def;
}

// A modal window opened from another, and the outer one closed by the program first: the main window is given
// back only when the last of them goes, and then it takes input again.
TEST(Win32Toolkit, ModalWindowsClosedOutOfOrderGiveTheMainWindowBack) {
    platform::win32::Win32Shell shell;
    platform::win32::Win32Toolkit tk(shell, GetModuleHandleW(nullptr));
    ASSERT_TRUE(tk.OpenWindow(Window("Main"), {}, false));
    const HWND main = tk.Handle("Main");
    bool mainEnabledWhileInnerOpen = true;
    platform::WindowHandlers outer;
    outer.created = [&] {
        tk.PostToGui([&] {
            platform::WindowHandlers inner;
            inner.created = [&] {
                tk.PostToGui([&] {
                    tk.CloseWindow("Outer");
                    mainEnabledWhileInnerOpen = IsWindowEnabled(main) != FALSE;
                    tk.CloseWindow("Inner");
                });
            };
            tk.OpenWindow(Window("Inner"), inner, true);
        });
    };
    tk.OpenWindow(Window("Outer"), outer, true);
    EXPECT_FALSE(tk.IsOpen("Outer"));
    EXPECT_FALSE(tk.IsOpen("Inner"));
    EXPECT_FALSE(mainEnabledWhileInnerOpen) << "a modal window was still open";
    EXPECT_TRUE(IsWindowEnabled(main));
}

// A window takes the keyboard where a dialog box would: its first text box has the focus once it is active, so
// typing goes there at once; every link is a keyboard stop.
TEST(Win32Toolkit, AnActivatedWindowHasTheKeyboardInItsTextBox) {
    platform::win32::Win32Shell shell;
    platform::win32::Win32Toolkit tk(shell, GetModuleHandleW(nullptr));
    ASSERT_TRUE(tk.OpenWindow(forms::MainWindow(), {}, false));
    const HWND main = tk.Handle(forms::kMainWindow);
    ShowWindow(main, SW_SHOW);
    SetForegroundWindow(main);
    SetActiveWindow(main);
    for (int i = 0; i < 50 && GetFocus() != tk.Handle(forms::kMainWindow, forms::main::kSearchBox); ++i) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(20);
    }
    EXPECT_EQ(GetFocus(), tk.Handle(forms::kMainWindow, forms::main::kSearchBox));
    EXPECT_TRUE(GetWindowLongPtrW(tk.Handle(forms::kMainWindow, forms::main::kPortalLink), GWL_STYLE) & WS_TABSTOP);
    tk.CloseWindow(forms::kMainWindow);
}

}  // namespace
}  // namespace mj::test
