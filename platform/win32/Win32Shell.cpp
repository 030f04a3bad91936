/*
 * Carries out the program's shell and file requests on Windows, turning each UTF-8 path into
 * UTF-16 at the call. An address is opened first through the shell's open verb and, when that
 * fails, through the command registered for .htm files. Files are written whole through a
 * temporary name moved into place, removed with retries while another program holds them, and read
 * in fixed-size chunks handed to a callback. Win32Libraries loads a library by full path from the
 * program's folder or the per-user library folder and keeps its module by name until UnloadAll
 * frees them.
 */
#include "platform/win32/Win32Shell.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "platform/win32/Wide.h"

namespace mj::platform::win32 {
namespace {

constexpr int kRemoveWaitMs = 2000, kRemoveRetryMs = 25;

// Ensures one trailing backslash so a file name can be appended: "C:\Temp" becomes "C:\Temp\".
std::string WithBackslash(std::string p) {
    if (p.empty() || p.back() != '\\') p.push_back('\\');
    return p;
}

std::optional<std::string> KnownFolder(REFKNOWNFOLDERID id, DWORD flags) {
    PWSTR path = nullptr;
    std::optional<std::string> out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, flags, nullptr, &path)) && path) out = WithBackslash(Utf8(path));
    CoTaskMemFree(path);
    return out;
}

// Reads the key's unnamed default value; a missing key or value, another type, or a value too big
// for the buffer gives an empty string, which callers treat as absent.
std::wstring RegistryDefault(HKEY root, const std::wstring& key) {
    wchar_t buf[2048];
    DWORD size = sizeof buf;
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, buf, &size) !=
        ERROR_SUCCESS)
        return {};
    return buf;
}

}  // namespace

bool Win32Shell::Open(const std::string& target) {
    // The owner is a top-level window of the old browser's title, when one exists, as the design asks.
    HWND owner = FindWindowExW(nullptr, nullptr, nullptr, L"Microsoft Internet Explorer");
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", Wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 on success and an error code of 32 or less otherwise.
    return result > 32;
}

// Cuts the registered command at "%1", quoted or bare, and appends the target as it is: x.exe "%1"
// becomes "x.exe " plus a space plus the target; a command with no "%1" gets the target after the
// whole of it.
std::wstring FallbackCommand(const std::wstring& registered, const std::wstring& target) {
    std::wstring command = registered;
    if (const std::size_t quoted = command.find(L"\"%1\""); quoted != std::wstring::npos)
        command.resize(quoted);
    else if (const std::size_t bare = command.find(L"%1"); bare != std::wstring::npos)
        command.resize(bare);
    return command + L" " + target;
}

bool Win32Shell::OpenWithFallback(const std::string& target) {
    if (target.empty()) return false;
    if (Open(target)) return true;
    // The .htm default value names a file class whose shell\open\command holds the command line.
    const std::wstring cls = RegistryDefault(HKEY_CLASSES_ROOT, L".htm");
    if (cls.empty()) return false;
    const std::wstring registered = RegistryDefault(HKEY_CLASSES_ROOT, cls + L"\\shell\\open\\command");
    if (registered.empty()) return false;
    std::wstring line = FallbackCommand(registered, Wide(target));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // No handle of ours goes to the browser.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // Both handles are closed at once: nothing here waits for the browser.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

std::optional<std::string> Win32Shell::SpecialFolder(Folder folder) {
    switch (folder) {
        case Folder::Desktop: return KnownFolder(FOLDERID_Desktop, KF_FLAG_DONT_VERIFY);
        case Folder::Temporary: {
            wchar_t buf[MAX_PATH + 1];
            // GetTempPathW returns the length without the terminator, or the size it needs when
            // the buffer is too small, so a result over MAX_PATH counts as failure.
            const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
            if (n == 0 || n > MAX_PATH) return std::nullopt;
            return WithBackslash(Utf8(std::wstring(buf, n)));
        }
        case Folder::System: {
            // The user's own library folder: writing the system folder would need administrator rights.
            auto local = KnownFolder(FOLDERID_LocalAppData, KF_FLAG_CREATE);
            if (!local) return std::nullopt;
            const std::string dir = *local + "mijutong\\";
            // A failure here, as when the folder already exists, is ignored and the path is
            // returned anyway.
            CreateDirectoryW(Wide(dir).c_str(), nullptr);
            return dir;
        }
    }
    return std::nullopt;
}

bool Win32Shell::Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Win32Shell::IsRegularFile(const std::string& path) {
    const DWORD a = GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool Win32Shell::Remove(const std::string& path) {
    // A file just written is often opened for a moment by another program (Explorer's desktop, an indexer, a
    // virus scanner) that does not share deletion: that hold is waited out, for up to two seconds.
    const std::wstring wide = Wide(path);
    const ULONGLONG deadline = GetTickCount64() + kRemoveWaitMs;
    for (;;) {
        if (DeleteFileW(wide.c_str())) return true;
        const DWORD why = GetLastError();
        // Only a sharing or lock violation is retried; any other error, or reaching the deadline,
        // fails at once.
        if ((why != ERROR_SHARING_VIOLATION && why != ERROR_LOCK_VIOLATION) || GetTickCount64() >= deadline)
            return false;
        Sleep(kRemoveRetryMs);
    }
}

bool Win32Shell::WriteWhole(const std::string& path, std::span<const unsigned char> bytes) {
    if (path.empty()) return false;
    // A new temporary name beside it, flushed, then put in place: the final name holds all of it or none.
    const std::wstring final = Wide(path);
    const std::wstring tmp =
        final + L".part-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    // CREATE_NEW fails rather than reuse an existing name, and share mode 0 keeps others out while
    // writing.
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD n = 0;
        // WriteFile takes a 32-bit count, so writes go in pieces of at most 1 GiB; a write that
        // reports zero bytes ends the loop. An empty span yields an empty file.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        ok = WriteFile(h, bytes.data() + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    ok = ok && FlushFileBuffers(h);
    CloseHandle(h);
    if (ok && MoveFileExW(tmp.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // On any failure the temporary file is deleted and the final name is left as it was.
    DeleteFileW(tmp.c_str());
    return false;
}

std::optional<std::int64_t> Win32Shell::FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &a) ||
        (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // The high and low halves joined: high 1 and low 5 give 4294967301 bytes.
    return (static_cast<std::int64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

bool Win32Shell::ReadEach(const std::string& path,
                          const std::function<void(const unsigned char*, std::size_t)>& chunk) {
    const HANDLE f = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    // One 64 KiB buffer is reused, so a chunk's pointer is valid only during its callback; a read
    // error after some chunks returns false with those already delivered.
    std::vector<unsigned char> buffer(std::size_t{1} << 16);
    bool ok = true;
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(f, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0) break;
        chunk(buffer.data(), n);
    }
    CloseHandle(f);
    return ok;
}

std::int64_t Win32Shell::UptimeMs() {
    return static_cast<std::int64_t>(GetTickCount64());
}

void* Win32Libraries::Resolve(const std::string& library, const std::string& function) {
    auto it = modules_.find(library);
    if (it == modules_.end()) {
        HMODULE m = nullptr;
        // The program's folder is tried before the per-user library folder; a library found in
        // neither is not cached and is searched for again on the next call.
        for (const std::string& folder : {exeFolder_, shell_.SpecialFolder(Folder::System).value_or("")}) {
            if (folder.empty() || !shell_.IsRegularFile(folder + library)) continue;
            // By its full path, and its own imports from its own folder: the current folder is never searched.
            m = LoadLibraryExW(Wide(folder + library).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (m) break;
        }
        if (!m) return nullptr;
        it = modules_.emplace(library, m).first;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(it->second), function.c_str()));
}

void Win32Libraries::UnloadAll() {
    // Addresses from Resolve for these modules must not be used after this.
    for (auto& [name, m] : modules_) FreeLibrary(static_cast<HMODULE>(m));
    modules_.clear();
}

}  // namespace mj::platform::win32
