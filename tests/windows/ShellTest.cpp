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

// A new file in a folder with a Chinese name, held the way Explorer's desktop or a virus scanner holds a file that
// just appeared: opened without sharing deletion.
class Win32ShellRemove : public ::testing::Test {
protected:
    void SetUp() override {
        HANDLE f =
            CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD n = 0;
        WriteFile(f, "sig", 3, &n, nullptr);
        CloseHandle(f);
        hold = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(hold, INVALID_HANDLE_VALUE);
        ASSERT_FALSE(DeleteFileW(Wide(path).c_str())) << "the hold must stop a plain delete, or this shows nothing";
    }
    void TearDown() override {
        if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);
    }

    platform::win32::Win32Shell shell;
    ChineseFolder folder;
    const std::string path = folder.Utf8(L"签名.minisig");
    HANDLE hold = INVALID_HANDLE_VALUE;
};

TEST_F(Win32ShellRemove, WaitsOutAnotherProgramsBriefHold) {
    std::thread release([h = hold] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(h);
    });
    hold = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(shell.Remove(path));
    release.join();
    EXPECT_FALSE(shell.Exists(path));
}

TEST_F(Win32ShellRemove, GivesUpOnAFileHeldForGood) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(shell.Remove(path));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "it must not wait forever";
    CloseHandle(hold);
    hold = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(shell.Exists(path)) << "nothing else is touched";
    EXPECT_TRUE(shell.Remove(path));
}

// Only another program's hold is waited for: what no wait can change is answered at once.
TEST_F(Win32ShellRemove, WaitsForNothingElse) {
    const std::string dir = folder.Utf8(L"文件夹");
    ASSERT_TRUE(CreateDirectoryW(Wide(dir).c_str(), nullptr));
    for (const std::string& other : {folder.Utf8(L"没有的文件"), dir}) {
        SCOPED_TRACE(other);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(shell.Remove(other));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    }
    EXPECT_TRUE(shell.Exists(dir)) << "a folder is never removed as a file";
}

}  // namespace
}  // namespace mj::test
