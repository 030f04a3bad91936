// The Win32 shell's file removal under Wine, against a real hold on the file by another handle.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/win32/Wide.h"
#include "platform/win32/Win32Shell.h"
#include "windows/WinSupport.h"

namespace mj::test {
namespace {

using platform::win32::Wide;

std::string NewFile(const ChineseFolder& folder, const wchar_t* name) {
    const std::string path = folder.Utf8(name);
    HANDLE h =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, "sig", 3, &n, nullptr);
    CloseHandle(h);
    return path;
}

// What Explorer's desktop or a virus scanner does to a file that just appeared: opens it without sharing deletion.
HANDLE Hold(const std::string& path) {
    return CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(Win32Shell, RemoveWaitsOutAnotherProgramsBriefHold) {
    platform::win32::Win32Shell shell;
    ChineseFolder folder;
    const std::string path = NewFile(folder, L"签名.minisig");
    HANDLE h = Hold(path);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_FALSE(DeleteFileW(Wide(path).c_str())) << "the hold must stop a plain delete, or this shows nothing";
    std::thread release([h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(h);
    });
    EXPECT_TRUE(shell.Remove(path));
    release.join();
    EXPECT_FALSE(shell.Exists(path));
}

// Only another program's hold is waited for: what no wait can change is answered at once.
TEST(Win32Shell, RemoveWaitsForNothingElse) {
    platform::win32::Win32Shell shell;
    ChineseFolder folder;
    const std::string dir = folder.Utf8(L"文件夹");
    ASSERT_TRUE(CreateDirectoryW(Wide(dir).c_str(), nullptr));
    for (const std::string& path : {folder.Utf8(L"没有的文件"), dir}) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(shell.Remove(path));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    }
    EXPECT_TRUE(shell.Exists(dir)) << "a folder is never removed as a file";
}

TEST(Win32Shell, RemoveGivesUpOnAFileHeldForGood) {
    platform::win32::Win32Shell shell;
    ChineseFolder folder;
    const std::string path = NewFile(folder, L"签名.minisig");
    HANDLE h = Hold(path);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(shell.Remove(path));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "it must not wait forever";
    CloseHandle(h);
    EXPECT_TRUE(shell.Exists(path)) << "nothing else is touched";
    EXPECT_TRUE(shell.Remove(path));
}

}  // namespace
}  // namespace mj::test
