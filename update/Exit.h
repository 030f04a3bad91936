// Ending the program with the update in mind: a download under way is asked about, then stopped.
#pragma once

namespace mj {

// Asks before stopping a running download; a finished download's own exit passes ask = false.
void ExitProgram(bool askWhileDownloading = true);
// The desktop session ends: the user's log-off is never held up, so there is no question; a running download
// stops and the normal end follows.
void EndForSession();

}  // namespace mj
