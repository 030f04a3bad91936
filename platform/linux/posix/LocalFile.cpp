#include "platform/engines/download/LocalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/engines/download/Download.h"

namespace mj::dl {
namespace {

// What went wrong, in words the program's users read.
std::string Why(int e) {
    switch (e) {
        case ENOENT: return "文件夹或文件不存在";
        case EACCES:
        case EPERM: return "没有权限";
        case ENOSPC: return "磁盘空间不足";
        case EDQUOT: return "超出磁盘配额";
        case EROFS: return "文件系统只读";
        case EEXIST: return "文件已存在";
        case ENOTDIR: return "路径中有一项不是文件夹";
        case EISDIR: return "这是一个文件夹";
        case ENAMETOOLONG: return "文件名太长";
        case ELOOP: return "路径中的链接过多";
        case EIO: return "读写出错";
        case EFBIG: return "文件太大";
        case EMFILE:
        case ENFILE: return "打开的文件太多";
        case EXDEV: return "不能跨文件系统改名";
        default: return "系统错误 (代码 " + std::to_string(e) + ")";
    }
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::int64_t> EntrySize(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

bool RemoveLeftoverPart(const std::string& partPath) {
    const int fd = ::open(partPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Unlinked while still locked: a task that starts meanwhile finds the name free and makes a new file.
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(partPath.c_str()) == 0;
    ::close(fd);
    return ours;
}

PartFile::~PartFile() {
    Close();
}

std::string PartFile::Create(const std::string& finalName, std::int64_t length) {
    Close();
    final_ = finalName;
    part_ = finalName + kPartSuffix;
    const int fd = ::open(part_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return Why(errno);
    // Held while the task runs: another start tells a file in use from a leftover by this lock.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (length > 0) {
        // Reserve the space now so that a full disk shows at once, not as a hole in the middle of the file.
        int rc = posix_fallocate(fd, 0, length);
        if (rc == EOPNOTSUPP || rc == EINVAL) rc = ::ftruncate(fd, length) == 0 ? 0 : errno;
        if (rc != 0) {
            ::close(fd);
            ::unlink(part_.c_str());
            return Why(rc);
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
        if (w <= 0) return Why(w < 0 ? errno : ENOSPC);
        written += static_cast<std::size_t>(w);
    }
    return {};
}

std::string PartFile::Commit(bool replace) {
    if (fd_ < 0) return Why(EBADF);
    std::string why;
    struct stat mine, there;
    const int fd = static_cast<int>(fd_);
    if (::fsync(fd) != 0) why = Why(errno);
    // The name must still be this very file: what was put there meanwhile is somebody else's.
    else if (::lstat(part_.c_str(), &there) != 0) {
        struct stat folder;
        why = ::stat(FolderOf(part_).c_str(), &folder) != 0 ? "目标文件夹已不存在" : "未完成的文件已被删除";
    } else if (::fstat(fd, &mine) != 0 || mine.st_ino != there.st_ino || mine.st_dev != there.st_dev) {
        why = "未完成的文件已被另一个文件取代";
    }
    ::close(fd);
    fd_ = -1;
    if (!why.empty()) return why;
    const int rc = replace ? ::rename(part_.c_str(), final_.c_str())
                           : ::renameat2(AT_FDCWD, part_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE);
    if (rc != 0) return Why(errno);
    // The rename itself must survive a power loss, or the folder could still show the .part only.
    const int dfd = ::open(FolderOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
