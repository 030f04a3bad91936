#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "platform/engines/download/System.h"

namespace mj::dl {
namespace {

// Each open descriptor with what it is (read from /proc, never through the descriptor, which another thread may
// be closing), so that a number closed and reused meanwhile counts as new.
std::set<std::pair<int, std::string>> OpenDescriptors() {
    std::set<std::pair<int, std::string>> fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (e->d_name[0] == '.' || fd == dirfd(d)) continue;
            char target[256];
            const ssize_t n = readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target);
            if (n > 0) fds.insert({fd, std::string(target, static_cast<std::size_t>(n))});
        }
        closedir(d);
    }
    return fds;
}

}  // namespace

// libcurl opens a multi handle's wake-up socket pair without close-on-exec and offers no hook, so the
// descriptors that appear while it is made are marked.
CURLM* NewMultiNoInherit() {
    static std::mutex creating;
    std::lock_guard lock(creating);
    const auto before = OpenDescriptors();
    CURLM* m = curl_multi_init();
    for (const auto& entry : OpenDescriptors())
        if (!before.count(entry)) {
            const int fd = entry.first;
            const int flags = fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    return m;
}

curl_socket_t OpenSocketNoInherit(int family, int type, int protocol) {
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace mj::dl
