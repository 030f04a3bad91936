// The program's modal windows, one model for both toolkits. While a modal window is open every other top-level
// of the program is disabled; a window keeps the state it had before the first modal window over it, and gets
// it back when the last of them goes, in whatever order they close. Handles are the toolkit's own windows.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace mj::platform::host {

template <typename Handle>
class ModalStack {
public:
    struct Native {
        std::function<bool(Handle)> enabled;
        std::function<void(Handle, bool)> setEnabled;
        std::function<bool(Handle)> shown;
    };
    explicit ModalStack(Native native) : native_(std::move(native)) {}

    // `modal` opens over `others` (each disabled once, whatever the list repeats).
    void Open(Handle modal, const std::vector<Handle>& others) {
        auto& mine = disabledBy_[modal];
        for (Handle w : others) {
            if (!w || w == modal || std::find(mine.begin(), mine.end(), w) != mine.end()) continue;
            auto& [count, before] = disabled_[w];
            if (count++ == 0) before = native_.enabled(w);
            mine.push_back(w);
            native_.setEnabled(w, false);
        }
        stack_.push_back(modal);
    }

    // What `modal` disabled comes back where nothing else holds it; it may come before the close itself (a
    // dialog enables its owner before it goes, so that the system activates that one).
    void GiveBack(Handle modal) {
        auto it = disabledBy_.find(modal);
        if (it == disabledBy_.end()) return;
        const std::vector<Handle> others = std::move(it->second);
        disabledBy_.erase(it);
        for (Handle w : others) {
            auto d = disabled_.find(w);
            if (d == disabled_.end() || --d->second.first > 0) continue;
            const bool before = d->second.second;
            disabled_.erase(d);
            native_.setEnabled(w, before);
        }
    }

    void Close(Handle modal) {
        std::erase(stack_, modal);
        GiveBack(modal);
    }

    // A window that is gone: nothing is given back to it, and it is no longer a modal window.
    void Forget(Handle w) {
        GiveBack(w);
        std::erase(stack_, w);
        disabled_.erase(w);
        for (auto& [modal, others] : disabledBy_) std::erase(others, w);
    }

    // The innermost modal window that is shown, or none.
    Handle Innermost() const {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
            if (native_.shown(*it)) return *it;
        return Handle{};
    }
    // The open modal windows, innermost last.
    const std::vector<Handle>& Windows() const { return stack_; }

private:
    Native native_;
    std::vector<Handle> stack_;
    std::map<Handle, std::vector<Handle>> disabledBy_;  // by each modal window: what it disabled
    std::map<Handle, std::pair<int, bool>> disabled_;   // how many modal windows disable it, and its state before
};

}  // namespace mj::platform::host
