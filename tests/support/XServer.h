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
// Ends a helper and waits for it.
void Stop(pid_t pid);

}  // namespace mj::test
