#include "platform/host/EndSequence.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace mj::platform::host {

void EndSequence::BeginFatal() {
    cleanup_ = nullptr;
    fatal_ = true;
}

void EndSequence::Run(int code, const std::function<void()>& closeWindows, const std::function<void(int)>& exit) {
    code = CodeFor(code);
    if (ending_.exchange(true)) {
        std::fflush(nullptr);
        exit(code);
    }
    closeWindows();
    if (auto cleanup = std::exchange(cleanup_, nullptr)) cleanup();
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) (*it)();
    std::fflush(nullptr);
    // Leaving through the loops we may be standing in would run window code after the end.
    exit(code);
    std::abort();  // exit does not return
}

}  // namespace mj::platform::host
