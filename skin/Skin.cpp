#include "skin/Skin.h"

#include <cstdio>
#include <cstring>

#include "resources/Blocks.h"
#include "state/AppState.h"

namespace mj {
namespace {

constexpr const char* kSkinNames[] = {"/midnight.skn", "/amber.skn", "/meadow.skn", "/slate.skn",
                                      "/pixel.skn",    "/aqua.skn",  "/ivory.skn",  "/classic.skn"};

std::string LibraryPath() {
    return Sys().shell.SpecialFolder(platform::Folder::System).value_or("") + kSkinEngineFile;
}

bool g_unwritable = false;  // the library's file could not be written where it belongs

// Writes the program's library at its path; false, and remembered, when the folder takes no file.
bool WriteLibrary() {
    g_unwritable = !Sys().shell.WriteWhole(LibraryPath(), blocks::SkinEngineLibrary());
    return !g_unwritable;
}

// Whether the file holds exactly the program's library.
bool HoldsTheLibrary(const std::string& file) {
    const auto bytes = blocks::SkinEngineLibrary();
    std::size_t at = 0;
    bool same = true;
    const bool read = Sys().shell.ReadEach(file, [&](const unsigned char* p, std::size_t n) {
        same = same && at + n <= bytes.size() && std::memcmp(p, bytes.data() + at, n) == 0;
        at += n;
    });
    return read && same && at == bytes.size();
}

int SkinAttachEx(const std::string& path, const std::string& password) {
    using Fn = int (*)(const char*, const char*);
    const auto resolve = [] { return reinterpret_cast<Fn>(Sys().libs.Resolve(kSkinEngineFile, "SkinAttachEx")); };
    Fn fn = resolve();
    // No file would load: an empty or cut library, say, left by a power loss during the first start. Written
    // once more before the stop is declared.
    if (!fn && !Sys().libs.Loaded(kSkinEngineFile) && WriteLibrary()) fn = resolve();
    if (!fn) {
        char message[512];
        if (g_unwritable)  // the real cause: whatever stands there is not the program's, and cannot be replaced
            std::snprintf(message, sizeof message, "无法写入DLL库文件“%s”", LibraryPath().c_str());
        else
            std::snprintf(message, sizeof message, "无法找到指定DLL库文件“%s”中的输出命令“%s”", kSkinEngineFile,
                          "SkinAttachEx");
        Sys().process.FatalError(message);
    }
    return fn(path.c_str(), password.c_str());
}

}  // namespace

void DeploySkinEngine() {
    // Another program's library of that name, or an older engine, is replaced: only the program's own is loaded.
    if (!HoldsTheLibrary(LibraryPath())) WriteLibrary();
}

void ApplySkin(int number, const std::string& path, const std::optional<std::string>& password) {
    if (number == 0) {
        if (path.empty()) {
            Sys().ui.MessageBox("※内置类型=0皮肤路径不能为空※", "提示信息", platform::kMbStopOk);
            return;
        }
        SkinAttachEx(path, password.value_or(""));
        return;
    }
    if (number < 1 || number > 8) return;
    auto& shell = Sys().shell;
    // Only a file this program has just written is attached: without a private folder, or when the write
    // fails, whatever stands at that name could be anyone's.
    const std::optional<std::string> folder = shell.SpecialFolder(platform::Folder::Temporary);
    if (!folder) return;
    const std::string file = *folder + kSkinNames[number - 1];
    if (!shell.WriteWhole(file, blocks::BuiltInSkin(number))) return;
    // A built-in skin with a password: the written file is attached with it.
    SkinAttachEx(file, password.value_or(""));
}

}  // namespace mj
