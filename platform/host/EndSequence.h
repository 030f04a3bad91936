// The end of the program, the same on both systems: the program's clean-up runs once, then the steps added for
// the end (library unloads) in reverse order, and the process ends with the code. Asked again while it runs, the
// process ends at once: the sequence under way decides. Once the fatal stop has begun, its code stands whatever
// asks after it.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

namespace mj::platform::host {

class EndSequence {
public:
    explicit EndSequence(int fatalCode) : fatalCode_(fatalCode) {}

    void SetCleanup(std::function<void()> cleanup) { cleanup_ = std::move(cleanup); }
    void AddStep(std::function<void()> step) { steps_.push_back(std::move(step)); }
    bool Ending() const { return ending_; }
    // The fatal stop begins: the clean-up is not run (the state it would save is not to be trusted).
    void BeginFatal();
    // The code the process ends with when `code` is asked for.
    int CodeFor(int code) const { return fatal_ ? fatalCode_ : code; }

    // On the GUI thread: closeWindows removes the tray icons and destroys the windows; exit ends the process.
    [[noreturn]] void Run(int code, const std::function<void()>& closeWindows, const std::function<void(int)>& exit);

private:
    const int fatalCode_;
    std::function<void()> cleanup_;
    std::vector<std::function<void()>> steps_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> fatal_{false};
};

}  // namespace mj::platform::host
