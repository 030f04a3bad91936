// The download library's file layer on Windows: wide paths, the file at full length from creation, positioned
// writes, and the .part put in place by MoveFileExW.
#include "platform/engines/download/LocalFile.h"

#include "platform/engines/download/Download.h"
#include "platform/win32/Wide.h"

namespace mj::dl {
namespace {

using platform::win32::ErrorText;
using platform::win32::Wide;

HANDLE H(std::intptr_t v) {
    return reinterpret_cast<HANDLE>(v);
}

}  // namespace

std::optional<std::int64_t> EntrySize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    // A reparse point (a link) answers with its own data: it is never followed.
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &a)) return std::nullopt;
    return (static_cast<std::int64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

PartFile::~PartFile() {
    Close();
}

bool RemoveLeftoverPart(const std::string& partPath) {
    // A running task's handle does not share deletion, so only a file nobody holds can go.
    const DWORD a = GetFileAttributesW(Wide(partPath).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) return false;
    return DeleteFileW(Wide(partPath).c_str()) != 0;
}

std::string PartFile::Create(const std::string& finalName, std::int64_t length) {
    Close();
    final_ = finalName;
    part_ = finalName + kPartSuffix;
    HANDLE h = CreateFileW(Wide(part_).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ErrorText(GetLastError());
    if (length > 0) {
        // The whole length now, so that a full disk shows at once, not in the middle of the download.
        LARGE_INTEGER end;
        end.QuadPart = length;
        if (!SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
            const std::string why = ErrorText(GetLastError());
            CloseHandle(h);
            DeleteFileW(Wide(part_).c_str());
            return why;
        }
    }
    fd_ = reinterpret_cast<std::intptr_t>(h);
    return {};
}

std::string PartFile::WriteAt(const char* data, std::size_t n, std::int64_t offset) const {
    std::size_t written = 0;
    while (written < n) {
        OVERLAPPED at{};
        const std::int64_t where = offset + static_cast<std::int64_t>(written);
        at.Offset = static_cast<DWORD>(where & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - written, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(H(fd_), data + written, chunk, &done, &at)) return ErrorText(GetLastError());
        if (done == 0) return ErrorText(ERROR_DISK_FULL);
        written += done;
    }
    return {};
}

std::string PartFile::Commit(bool replace) {
    if (fd_ < 0) return ErrorText(ERROR_INVALID_HANDLE);
    std::string why;
    BY_HANDLE_FILE_INFORMATION mine{}, there{};
    if (!FlushFileBuffers(H(fd_))) {
        why = ErrorText(GetLastError());
    } else {
        // The name must still be this very file: what was put there meanwhile is somebody else's.
        HANDLE other = CreateFileW(Wide(part_).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        const bool same = other != INVALID_HANDLE_VALUE && GetFileInformationByHandle(H(fd_), &mine) &&
                          GetFileInformationByHandle(other, &there) &&
                          mine.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
                          mine.nFileIndexHigh == there.nFileIndexHigh && mine.nFileIndexLow == there.nFileIndexLow;
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
        if (!same) why = other == INVALID_HANDLE_VALUE ? "未完成的文件已被删除" : "未完成的文件已被另一个文件取代";
    }
    CloseHandle(H(fd_));
    fd_ = -1;
    if (!why.empty()) return why;
    // Written through: the rename itself survives a power loss.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(Wide(part_).c_str(), Wide(final_).c_str(), flags)) return ErrorText(GetLastError());
    return {};
}

void PartFile::Close() {
    if (fd_ >= 0) CloseHandle(H(fd_));
    fd_ = -1;
}

void PartFile::Discard() {
    Close();
    if (!part_.empty()) DeleteFileW(Wide(part_).c_str());
}

}  // namespace mj::dl
