// Where the self-update stands. The window shows it; nothing reads the window to learn it.
#pragma once

namespace mj {

enum class UpdatePhase {
    Idle,         // nothing asked yet
    Connecting,   // the task runs, no byte counted yet
    Downloading,  // bytes arrive: leaving now asks first
    Done,         // every byte is there (the bar stands at its end); its signature is being checked
    Ready,        // the installer's signature is valid: it may run
    Failed,       // the task ended short, or the installer was refused; the button offers a new try
};

enum class UpdateEvent {
    Started,   // the task was added
    Nothing,   // a progress reading of no bytes (a server that restarts the file puts it back there)
    Progress,  // a progress reading between none and all
    AllBytes,  // a progress reading past 990 of 1000, or the task ended with every byte
    Verified,  // the installer's signature is valid
    Failed,    // the task could not start or ended short, or the installer was refused
};

// The one decision table of the update.
UpdatePhase NextPhase(UpdatePhase now, UpdateEvent event);
// What a progress reading (0..1000) tells.
UpdateEvent ProgressEvent(int position);

UpdatePhase CurrentPhase();
// The program starts: nothing asked yet.
void ResetPhase();
// Every byte of the installer is there (checked or not).
bool AllBytesThere();
void Advance(UpdateEvent event);

}  // namespace mj
