#include <windows.h>

#include <objbase.h>

#include <string>

#include "platform/Platform.h"
#include "platform/win32/SingleInstance.h"
#include "platform/win32/Wide.h"
#include "platform/win32/Win32Shell.h"
#include "platform/win32/Win32Toolkit.h"

namespace mj::platform {

int RunPlatform(int, char**, ProgramEntryFn entry) {
    // A second start only brings the running one forward: nothing deployed, no second tray icon.
    win32::SingleInstance instance;
    if (instance.OtherAnswered()) return 0;
    // The shell's calls may hand work to extensions that need COM on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    wchar_t exe[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe, n);
    folder.resize(folder.find_last_of(L'\\') + 1);
    win32::Win32Shell shell;
    win32::Win32Toolkit toolkit(shell, GetModuleHandleW(nullptr));
    win32::Win32Libraries libs(shell, win32::Utf8(folder));
    toolkit.AddShutdownStep([&libs] { libs.UnloadAll(); });
    Platform platform{toolkit, shell, toolkit, libs};
    const int code = entry(platform);
    toolkit.EndProgram(code);
}

}  // namespace mj::platform
