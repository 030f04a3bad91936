// The program's entry: what wires the state, the windows, the update and the skin together.
#pragma once

#include "platform/Platform.h"

namespace mj {

// Start-up up to the event loop: the state, the clean-up, the first window and its created event.
void StartProgram(platform::Platform& p);
// The program's entry: start-up, event loop, exit code.
int ProgramEntry(platform::Platform& p);

}  // namespace mj
