/*
 * Carries out the Toolkit and Process calls for any toolkit. Windows are kept by name, and each is
 * built by the toolkit's hooks from a Plan. Each per-window call looks the name up with Find, and
 * does nothing or returns a default when the window is absent. A single ModalStack, whose enable
 * callbacks reach the toolkit's hooks, is updated around the toolkit's nested modal loop. Native
 * reports come back through CloseAsked and Gone. Ending and fatal errors are sent to the GUI
 * thread and run through the EndSequence.
 */
#include "platform/host/WindowHost.h"

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/Text.h"

namespace mj::platform::host {

// The stack's callbacks forward to the toolkit's hooks through this. The thread that constructs
// the host is taken as the GUI thread for EndProgram and FatalError.
WindowHost::WindowHost(int fatalCode)
    : modals_({
          [this](Native w) { return NativeEnabled(w); },
          [this](Native w, bool enabled) { EnableNative(w, enabled); },
          [this](Native w) { return NativeShown(w); },
      }),
      end_(fatalCode),
      guiThread_(std::this_thread::get_id()) {}

WindowHost::~WindowHost() = default;

WindowHost::Window* WindowHost::Find(const std::string& window) const {
    auto it = open_.find(window);
    // A record whose native handle is still null counts as absent, so a window whose Realise has
    // not set it is unseen by callers.
    return it == open_.end() || !it->second->native ? nullptr : it->second.get();
}

WindowHost::Window* WindowHost::FindNative(Native window) const {
    // A linear scan over the open windows; an unknown handle, such as a message box, gives null.
    for (auto& [name, w] : open_)
        if (w->native == window) return w.get();
    return nullptr;
}

bool WindowHost::OpenWindow(const WindowDef& def, WindowHandlers handlers, bool modal) {
    // Opening a name that is already open only brings that window back; the new def and handlers
    // are dropped and true is returned.
    if (Find(def.name)) {
        RestoreNormal(def.name);
        return true;
    }
    std::unique_ptr<Window> made = NewWindow();
    made->def = def;
    made->plan = MakePlan(made->def);
    made->handlers = std::move(handlers);
    Window& w = *made;
    // The record is registered before Realise so the hooks can reach it, and is removed again when
    // Realise fails or sets no handle.
    open_[def.name] = std::move(made);
    if (!Realise(w) || !w.native) {
        open_.erase(def.name);
        return false;
    }
    // first_ keeps its name while that window is open, so only the first window, or the next one
    // opened after it closed, becomes the one RestoreFirstWindow brings back.
    if (first_.empty() || !Find(first_)) first_ = def.name;
    const Native native = w.native;
    if (modal) {
        // The handle is copied because the created handler or the modal loop may destroy the
        // record, and ModalGone needs only the handle.
        ModalOpened(native);
        MakeModal(w);
    }
    // A copy runs: the handler may close the window, and its record with the handler goes.
    if (auto created = w.handlers.created) created();
    // Comparing with &w also catches a different window opened under the same name by the handler.
    if (Find(def.name) != &w) {  // the created event closed it
        if (modal) ModalGone(native);
        return false;
    }
    ShowOpened(w);
    if (modal) {
        // ServeModal returns once the window is gone, so OpenWindow blocks until then. Gone has
        // already forgotten the handle by that point, so the later Forget finds nothing and mainly
        // brings the window underneath forward.
        ServeModal(w);
        ModalGone(native);
    }
    return true;
}

void WindowHost::ModalOpened(Native modal) {
    // Every other window, and the modal windows and message boxes under this one.
    std::vector<Native> others;
    // The modal's own record and handles repeated from the stack are collected too;
    // ModalStack::Open skips the modal itself, null handles and repeats.
    for (auto& [name, w] : open_) others.push_back(w->native);
    for (Native m : modals_.Windows()) others.push_back(m);
    modals_.Open(modal, others);
}

void WindowHost::ModalGone(Native modal) {
    // It goes: nothing is given back to it later either.
    modals_.Forget(modal);
    // The window under it comes back to the front, as when a dialog of the desktop closes.
    if (Native next = InnermostModal())
        BringForward(next);
    else if (Window* first = Find(first_); first && NativeShown(first->native))
        Activate(first->native);
}

void WindowHost::DestroyAll() {
    // open_ is emptied before any Destroy, so Find, FindNative and Gone see no windows while
    // destruction calls back. clear makes sure the moved-from map is empty.
    auto all = std::move(open_);
    open_.clear();
    for (auto& [name, w] : all) Destroy(*w);
}

bool WindowHost::IsOpen(const std::string& window) const {
    return Find(window) != nullptr;
}

void WindowHost::CloseWindow(const std::string& window) {
    if (Window* w = Find(window)) {
        // The flag lets CloseAsked pass a disabled window during this synchronous request. It is
        // reset afterwards, so a close the toolkit handles after this call returns is judged as
        // the user's.
        closingByProgram_ = true;
        AskNativeClose(*w);
        closingByProgram_ = false;
    }
}

bool WindowHost::CloseAsked(Native window) {
    // The user's close of a disabled window is refused before its handler is asked.
    if (!NativeEnabled(window) && !closingByProgram_) return false;
    if (Window* w = FindNative(window); w && w->handlers.closeRequest) {
        // The handler is copied because it may close or reopen the window, destroying the record
        // that holds it.
        auto ask = w->handlers.closeRequest;
        const std::optional<bool> answer = ask();
        // No answer counts as consent; only an explicit false refuses.
        if (answer.has_value() && !*answer) return false;
    }
    // As a dialog box does: the windows under it are enabled before it goes, so that the system activates one of
    // them, not another program's window.
    modals_.GiveBack(window);
    return true;
}

void WindowHost::Gone(Native window) {
    // During the end sequence DestroyAll has already detached the records, so reports are ignored.
    if (end_.Ending()) return;
    modals_.Forget(window);  // the handle is only compared: the window is going
    for (auto it = open_.begin(); it != open_.end(); ++it)
        if (it->second->native == window) {
            open_.erase(it);
            // Returns at once because erase invalidates the iterator; when the last window goes,
            // the toolkit ends its event loop.
            if (open_.empty()) LastWindowGone();
            return;
        }
}

void WindowHost::BringForward(Native window) {
    const Native modal = InnermostModal();
    // A disabled window with a shown modal window over it yields to that modal window; with no
    // modal window shown, the disabled window itself is raised.
    Raise(!NativeEnabled(window) && modal ? modal : window);
}

void WindowHost::SetVisible(const std::string& window, bool visible) {
    if (Window* w = Find(window)) ShowNative(*w, visible);
}

bool WindowHost::IsVisible(const std::string& window) const {
    Window* w = Find(window);
    return w && NativeShown(w->native);
}

void WindowHost::RestoreNormal(const std::string& window) {
    if (Window* w = Find(window)) {
        ShowNormal(*w);
        BringForward(w->native);
    }
}

void WindowHost::SetWindowIcon(const std::string& window, Block icon) {
    UseIcon(Find(window), icon);
}

void WindowHost::SetTrayIcon(const std::string& window, Block icon, const std::string& tooltip) {
    if (Window* w = Find(window)) ShowTray(*w, icon, CutToCp936Bytes(tooltip, kTooltipBytes));
}

void WindowHost::RemoveTrayIcon(const std::string& window) {
    if (Window* w = Find(window)) HideTray(*w);
}

void WindowHost::SetTrayMenu(const std::string& window, const std::string& entry) {
    if (Window* w = Find(window)) PublishMenu(*w, entry);
}

void WindowHost::PopupTrayMenu(const std::string& window, const std::string& entry) {
    if (Window* w = Find(window)) PopUp(*w, entry);
}

std::string WindowHost::GetText(const std::string& window, const std::string& control) const {
    Window* w = Find(window);
    return w ? ReadText(*w, control) : std::string();
}

void WindowHost::SetText(const std::string& window, const std::string& control, const std::string& text) {
    if (Window* w = Find(window)) WriteText(*w, control, text);
}

void WindowHost::SetEnabled(const std::string& window, const std::string& control, bool enabled) {
    if (Window* w = Find(window)) Apply(*w, control, Setting::Enabled, enabled ? 1 : 0);
}

int WindowHost::CurrentIndex(const std::string& window, const std::string& control) const {
    Window* w = Find(window);
    // A missing window, or a control with no index, reads as -1; Position below reads 0 instead.
    return w ? ReadNumber(*w, control, Number::Index, 0).value_or(-1) : -1;
}

std::optional<std::int32_t> WindowHost::ItemValue(const std::string& window, const std::string& control,
                                                  int index) const {
    Window* w = Find(window);
    // A negative index returns nothing without asking the toolkit.
    if (!w || index < 0) return std::nullopt;
    return ReadNumber(*w, control, Number::ItemValue, index);
}

int WindowHost::Position(const std::string& window, const std::string& control) const {
    Window* w = Find(window);
    return w ? ReadNumber(*w, control, Number::Position, 0).value_or(0) : 0;
}

void WindowHost::SetPosition(const std::string& window, const std::string& control, int position) {
    if (Window* w = Find(window)) Apply(*w, control, Setting::Position, position);
}

void WindowHost::SetTimerPeriod(const std::string& window, const std::string& control, int ms) {
    if (Window* w = Find(window)) Apply(*w, control, Setting::TimerPeriod, ms);
}

void WindowHost::SessionEnding() {
    // Handlers are copied first because one may close windows and change open_ while the rest run.
    std::vector<std::function<void()>> handlers;
    for (auto& [name, w] : open_)
        if (w->native && w->handlers.sessionEnding) handlers.push_back(w->handlers.sessionEnding);
    for (auto& h : handlers) h();
}

void WindowHost::RegisterCleanup(std::function<void()> cleanup) {
    end_.SetCleanup(std::move(cleanup));
}

void WindowHost::AddShutdownStep(std::function<void()> step) {
    end_.AddStep(std::move(step));
}

namespace {

// Another thread asked for the end: the GUI thread ends the process, and this thread never continues.
[[noreturn]] void WaitForTheEnd() {
    // Sleeps forever instead of returning, which keeps EndProgram and FatalError noreturn on a
    // thread other than the GUI thread.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void WindowHost::EndProgram(int code) {
    if (std::this_thread::get_id() != guiThread_) {
        // A request is posted only while no end is running; either way this thread then waits for
        // the GUI thread to end the process.
        if (!end_.Ending()) PostToGui([this, code] { EndProgram(code); });
        WaitForTheEnd();
    }
    code = end_.CodeFor(code);  // a session end or a signal during the fatal stop's box changes nothing
    // The watch sees only the first end, not a repeated request made during it.
    if (!end_.Ending() && endingWatch_) endingWatch_(code);
    // Window teardown and the final exit are handed to the sequence as callbacks.
    end_.Run(
        code, [this] { DestroyAll(); }, [this](int c) { ExitNow(c); });
}

void WindowHost::FatalError(const std::string& message) {
    if (std::this_thread::get_id() != guiThread_) {
        PostToGui([this, message] { FatalError(message); });
        WaitForTheEnd();
    }
    // BeginFatal comes first, so an end requested while the box below is open keeps the fatal
    // stop's code.
    end_.BeginFatal();
    std::fprintf(stderr, "错误: %s\n", message.c_str());
    MessageBox(message, "错误", kMbStopOk);
    EndProgram(end_.CodeFor(0));
}

}  // namespace mj::platform::host
