#include "platform/win32/SingleInstance.h"

#include <string>

#include "platform/win32/Record.h"

namespace mj::platform::win32 {

std::wstring InstanceName() {
    // Per user: another account in the same session runs its own.
    wchar_t user[257] = {};
    DWORD n = 257;
    if (!GetUserNameW(user, &n)) user[0] = L'\0';
    return std::wstring(L"mijutong.instance.") + user;
}

SingleInstance::SingleInstance() {
    const std::wstring name = InstanceName();
    mutex_ = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());  // Local\: this session's
    // A crashed instance leaves nothing behind: the system drops the mutex with its last handle. A mutex this
    // start may not open belongs to an instance running with higher rights: one runs all the same.
    const DWORD error = GetLastError();
    if (mutex_ ? error != ERROR_ALREADY_EXISTS : error != ERROR_ACCESS_DENIED) return;
    other_ = true;
    // The running instance makes its message window right after the mutex; give a slow start a moment.
    for (int waited = 0; waited < 5000; waited += 50) {
        if (HWND queue = FindWindowExW(HWND_MESSAGE, nullptr, kQueueClass, name.c_str())) {
            DWORD pid = 0;
            GetWindowThreadProcessId(queue, &pid);
            // This start was the user's; it may hand the foreground on.
            AllowSetForegroundWindow(pid);
            PostMessageW(queue, kShowMessage, 0, 0);
            return;
        }
        Sleep(50);
    }
}

SingleInstance::~SingleInstance() {
    if (mutex_) CloseHandle(mutex_);
}

}  // namespace mj::platform::win32
