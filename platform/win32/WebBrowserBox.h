// The web browser box (WebBrowserBox.cpp): a child window hosting the system's browser control.
#pragma once

#include <windows.h>

#include "platform/WindowDef.h"

namespace mj::platform::win32 {

inline constexpr const wchar_t* kWebBrowserBoxClass = L"mjBrowser";

// The box's window procedure, for its window class.
LRESULT CALLBACK WebBrowserBoxProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// The web browser box that is `w` or holds it, or null.
inline HWND EnclosingWebBrowserBox(HWND w) {
    for (; w; w = GetParent(w)) {
        wchar_t cls[16] = {};
        if (GetClassNameW(w, cls, 16) && lstrcmpW(cls, kWebBrowserBoxClass) == 0) return w;
    }
    return nullptr;
}

// Creates the control filling `box`, applies the definition's settings and starts loading its page. What the
// control does with the page is its own; the box releases it when its window goes.
void StartWebBrowserBox(HWND box, const ControlDef& def);
// Offers a key meant for a page to the page first; true when the page took it.
bool BrowserTakesKey(MSG& m);

}  // namespace mj::platform::win32
