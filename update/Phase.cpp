/*
 * Keeps the self-update's phase in one GUI-thread global and moves it only through NextPhase's
 * table, so a late progress reading cannot pull it back from Done, Ready or Failed.
 */
#include "update/Phase.h"

namespace mj {
namespace {

UpdatePhase g_phase = UpdatePhase::Idle;  // GUI thread only

}  // namespace

UpdatePhase NextPhase(UpdatePhase now, UpdateEvent event) {
    using P = UpdatePhase;
    using E = UpdateEvent;
    switch (event) {
        case E::Started: return P::Connecting;
        case E::Failed: return P::Failed;
        // AllBytes after Idle or Failed leaves the phase as it was.
        case E::AllBytes: return now == P::Connecting || now == P::Downloading || now == P::Done ? P::Done : now;
        case E::Verified: return now == P::Done ? P::Ready : now;
        case E::Progress: return now == P::Connecting || now == P::Downloading ? P::Downloading : now;
        // A reading of no bytes drops Downloading back to Connecting.
        case E::Nothing: return now == P::Downloading ? P::Connecting : now;
    }
    return now;
}

UpdateEvent ProgressEvent(int position) {
    // With a total of 1000, 991 counts as all bytes, 990 as progress and 0 as nothing.
    if (position > 990) return UpdateEvent::AllBytes;
    return position > 0 ? UpdateEvent::Progress : UpdateEvent::Nothing;
}

UpdatePhase CurrentPhase() {
    return g_phase;
}

void ResetPhase() {
    g_phase = UpdatePhase::Idle;
}

bool AllBytesThere() {
    return g_phase == UpdatePhase::Done || g_phase == UpdatePhase::Ready;
}

void Advance(UpdateEvent event) {
    g_phase = NextPhase(g_phase, event);
}

}  // namespace mj
