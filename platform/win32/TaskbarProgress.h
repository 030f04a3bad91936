// The taskbar button shows what a window's progress bar shows, through the shell's ITaskbarList3: nothing at the
// bar's start, the bar's share of its range above it.
#pragma once

#include <windows.h>

#include <shobjidl.h>

#include <memory>

namespace mj::platform::win32 {

class TaskbarProgress {
public:
    // The shell's list, made at the first use; a test hands in its own.
    explicit TaskbarProgress(ITaskbarList3* list = nullptr);
    void Show(HWND top, int position, int minimum, int maximum);

private:
    struct Release {
        void operator()(ITaskbarList3* l) const { l->Release(); }
    };
    std::unique_ptr<ITaskbarList3, Release> list_;
    bool tried_ = false;
};

}  // namespace mj::platform::win32
