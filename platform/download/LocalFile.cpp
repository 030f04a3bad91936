#include "platform/download/LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/download/Download.h"

namespace mj::dl {

std::optional<std::int64_t> EntrySize(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

PartFile::~PartFile() {
    Close();
}

std::string PartFile::Create(const std::string& finalName, std::int64_t length) {
    Close();
    final_ = finalName;
    part_ = finalName + kPartSuffix;
    const int fd = ::open(part_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    if (length > 0) {
        // Reserve the space now so that a full disk shows at once, not as a hole in the middle of the file.
        int rc = posix_fallocate(fd, 0, length);
        if (rc == EOPNOTSUPP || rc == EINVAL) rc = ::ftruncate(fd, length) == 0 ? 0 : errno;
        if (rc != 0) {
            ::close(fd);
            ::unlink(part_.c_str());
            return std::strerror(rc);
        }
    }
    fd_ = fd;
    return {};
}

std::string PartFile::WriteAt(const char* data, std::size_t n, std::int64_t offset) const {
    std::size_t written = 0;
    while (written < n) {
        const ssize_t w =
            ::pwrite(static_cast<int>(fd_), data + written, n - written, offset + static_cast<std::int64_t>(written));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return std::strerror(w < 0 ? errno : ENOSPC);
        written += static_cast<std::size_t>(w);
    }
    return {};
}

std::string PartFile::Commit(bool replace) {
    if (fd_ < 0) return std::strerror(EBADF);
    std::string why;
    struct stat mine, there;
    const int fd = static_cast<int>(fd_);
    if (::fsync(fd) != 0) why = std::strerror(errno);
    // The name must still be this very file: what was put there meanwhile is somebody else's.
    else if (::fstat(fd, &mine) != 0 || ::lstat(part_.c_str(), &there) != 0 || mine.st_ino != there.st_ino ||
             mine.st_dev != there.st_dev)
        why = "the unfinished file was replaced";
    ::close(fd);
    fd_ = -1;
    if (!why.empty()) return why;
    const int rc = replace ? ::rename(part_.c_str(), final_.c_str())
                           : ::renameat2(AT_FDCWD, part_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE);
    if (rc != 0) return std::strerror(errno);
    // The rename itself must survive a power loss, or the folder could still show the .part only.
    const std::size_t slash = final_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : final_.substr(0, slash);
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

void PartFile::Close() {
    if (fd_ >= 0) ::close(static_cast<int>(fd_));
    fd_ = -1;
}

void PartFile::Discard() {
    Close();
    if (!part_.empty()) ::unlink(part_.c_str());
}

}  // namespace mj::dl
