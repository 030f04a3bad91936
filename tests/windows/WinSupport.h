// What the Windows tests share: a fresh folder with a Chinese name under the temporary folder, and files read
// through wide paths.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/Wide.h"

namespace mj::test {

class ChineseFolder {
public:
    ChineseFolder() {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        path_ = std::filesystem::path(tmp) /
                (L"觅剧通测试-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter_++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ChineseFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A UTF-8 path inside, as the program hands paths around.
    std::string Utf8(const std::wstring& name) const { return platform::win32::Utf8((path_ / name).wstring()); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

inline std::string ReadWhole(const std::string& utf8Path) {
    std::ifstream f(std::filesystem::path(platform::win32::Wide(utf8Path)), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& utf8Path) {
    return GetFileAttributesW(platform::win32::Wide(utf8Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace mj::test
