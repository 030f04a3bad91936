// One instance per user and session, found through a named mutex and the running instance's message window.
#pragma once

#include <windows.h>

#include <string>

namespace mj::platform::win32 {

inline constexpr UINT kShowMessage = WM_APP + 3;  // to the message window: bring the first window forward
// To the message window, from the uninstaller (or an installer replacing the program): end as at the end of the
// session. A registered message, so that another program can name it.
inline constexpr const wchar_t* kEndMessageName = L"mijutong.end";

// The title of an instance's message window, by which a second start of the same user finds it.
std::wstring InstanceName();

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when an instance already runs for this user in this session; it has been asked to come forward.
    bool OtherAnswered() const { return other_; }

private:
    HANDLE mutex_ = nullptr;
    bool other_ = false;
};

}  // namespace mj::platform::win32
