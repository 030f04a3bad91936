// Helpers for the real-desktop tests: processes that end with the test process, and X servers of their own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mj::test {

// Starts a helper that ends with this process, however this process ends (a test timeout kills it); its output
// goes nowhere, and of this process's descriptors only keepFd stays open in it.
pid_t Spawn(std::vector<std::string> args, int keepFd = -1);
// Starts Xvfb on a display it picks itself (-displayfd); returns its process and sets display (":N"), or -1.
pid_t StartXvfb(std::string& display);
// Starts a private session bus; returns its process and sets address, or -1.
pid_t StartSessionBus(std::string& address);
// Ends a helper and waits for it.
void Stop(pid_t pid);

// Sets (or, given nullptr, removes) an environment variable for the helpers and programs started while it lives.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);
    ScopedEnv(std::string name, const std::string& value) : ScopedEnv(std::move(name), value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_, old_;
    bool had_;
};

}  // namespace mj::test
