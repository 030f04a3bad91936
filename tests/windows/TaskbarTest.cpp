// The taskbar button's progress follows the progress bar. Wine's taskbar draws no progress, so the shell's list is
// stood in for by one that records what it is told.
#include <gtest/gtest.h>

#include <windows.h>

#include <shobjidl.h>

#include <string>
#include <vector>

#include "platform/win32/TaskbarProgress.h"

namespace mj::test {
namespace {

// Stands in for the shell's taskbar list: each progress call is written down as text in told, and
// every other method does nothing and reports success, so the test sees exactly what the button
// was told.
class RecordingList final : public ITaskbarList3 {
public:
    std::vector<std::string> told;

    // Answers any interface id with this same object and counts a reference, so whatever interface
    // the progress object asks for lands here.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Only counts down and never deletes, because the object lives on the test's stack; the
    // returned count lets the test check the balance.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG done, ULONGLONG total) override {
        // Recorded as "done/total", e.g. "250/1000".
        told.push_back(std::to_string(done) + "/" + std::to_string(total));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG state) override {
        // Any state other than none or normal is recorded as "other", so an unexpected state fails
        // the comparison instead of passing unnoticed.
        told.push_back(state == TBPF_NOPROGRESS ? "none" : state == TBPF_NORMAL ? "normal" : "other");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }

private:
    // Starts at 1 for the reference the test itself holds.
    ULONG refs_ = 1;
};

TEST(TaskbarProgress, TheButtonShowsTheBarsShareOfItsRange) {
    RecordingList list;
    {
        // Scoped so the progress object is destroyed, and has given up the list, before the count
        // is checked below.
        platform::win32::TaskbarProgress progress(&list);
        const struct {
            int position;
            std::vector<std::string> told;
        } steps[] = {
            {0, {"none"}},  // nothing yet: no progress on the button
            {250, {"normal", "250/1000"}},
            {1000, {"normal", "1000/1000"}},  // every byte: full
            {0, {"none"}},                    // a failure puts the bar back
        };
        for (const auto& s : steps) {
            list.told.clear();
            progress.Show(nullptr, s.position, 0, 1000);
            EXPECT_EQ(list.told, s.told) << s.position;
        }
        list.told.clear();
        // Position 60 in the range 50 to 150 traces to 60 - 50 = 10 of 150 - 50 = 100.
        progress.Show(nullptr, 60, 50, 150);  // another range: the share of it
        EXPECT_EQ(list.told, (std::vector<std::string>{"normal", "10/100"}));
    }
    // Zero here means the progress object released every reference it took plus the one it was
    // handed.
    EXPECT_EQ(list.Release(), 0u) << "the list it was handed is released with it";
}

}  // namespace
}  // namespace mj::test
