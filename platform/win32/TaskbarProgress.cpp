/*
 * Mirrors a window's progress onto its taskbar button through ITaskbarList3, made lazily by the
 * first Show unless one is handed in; creation is tried only once, and each later Show clears the
 * button or sets its share.
 */
#include "platform/win32/TaskbarProgress.h"

namespace mj::platform::win32 {

// A handed-in list counts as tried; AddRef balances the deleter's Release.
TaskbarProgress::TaskbarProgress(ITaskbarList3* list) : list_(list), tried_(list != nullptr) {
    if (list) list->AddRef();
}

void TaskbarProgress::Show(HWND top, int position, int minimum, int maximum) {
    if (!tried_) {
        tried_ = true;
        // The GUI thread's apartment: the browser box's OleInitialize later finds it made.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ITaskbarList3* list = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                       reinterpret_cast<void**>(&list))) &&
            SUCCEEDED(list->HrInit()))
            list_.reset(list);
        else if (list)
            list->Release();
    }
    if (!list_) return;  // a shell without a taskbar
    // At or below the minimum, or with an empty range, the button shows nothing.
    if (position <= minimum || maximum <= minimum) {
        list_->SetProgressState(top, TBPF_NOPROGRESS);
        return;
    }
    list_->SetProgressState(top, TBPF_NORMAL);
    // Offsets by the minimum: position 30 in 10..110 shows 20 of 100.
    list_->SetProgressValue(top, static_cast<ULONGLONG>(position - minimum), static_cast<ULONGLONG>(maximum - minimum));
}

}  // namespace mj::platform::win32
