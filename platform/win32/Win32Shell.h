// The shell on Windows: ShellExecuteW, the shell's folders, files through wide paths.
#pragma once

#include <map>
#include <string>

#include "platform/Libraries.h"
#include "platform/Shell.h"

namespace mj::platform::win32 {

class Win32Shell : public Shell {
public:
    MJ_SHELL_OVERRIDES
};

// The command line the ".htm" fallback runs: the registered command cut at its "%1" placeholder (at the quote
// before it, when it stands quoted), a blank, and the target.
std::wstring FallbackCommand(const std::wstring& registered, const std::wstring& target);

class Win32Libraries : public Libraries {
public:
    // Libraries are looked for in the program's folder, then in the shell's library folder.
    Win32Libraries(Shell& shell, std::string executableFolder)
        : shell_(shell), exeFolder_(std::move(executableFolder)) {}
    void* Resolve(const std::string& library, const std::string& function) override;
    bool Loaded(const std::string& library) const override { return modules_.count(library) != 0; }
    // The end sequence unloads them.
    void UnloadAll();

private:
    Shell& shell_;
    std::string exeFolder_;
    std::map<std::string, void*> modules_;
};

}  // namespace mj::platform::win32
