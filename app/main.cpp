/*
 * Hands the command line and ProgramEntry to the platform's runner.
 */
#include "app/Entry.h"
#include "state/AppState.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    return mj::platform::RunPlatform(argc, argv, &mj::ProgramEntry);
}
