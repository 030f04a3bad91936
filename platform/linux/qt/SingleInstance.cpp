#include "platform/linux/qt/SingleInstance.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mj::platform::qt {
namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() { return std::exchange(fd, -1); }
};

// The lock file, locked. An instance that ends removes the file under its lock, so a file locked after it went
// is no lock at all: the one now at the path is opened and locked instead.
Fd LockAt(const std::string& path, bool create) {
    for (int tries = 0; tries < 100; ++tries) {
        Fd lock(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600));
        if (lock.fd < 0 || flock(lock.fd, LOCK_EX) != 0) return Fd(-1);
        struct stat mine, there;
        if (fstat(lock.fd, &mine) == 0 && stat(path.c_str(), &there) == 0 && mine.st_ino == there.st_ino &&
            mine.st_dev == there.st_dev)
            return Fd(lock.release());
        if (!create) return Fd(-1);
    }
    return Fd(-1);
}

bool AddressOf(const std::string& path, sockaddr_un& a) {
    a = {};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

SingleInstance::SingleInstance(std::optional<std::string> folder) {
    if (!folder) return;
    path_ = *folder + "instance";
    lockPath_ = *folder + "instance.lock";
    sockaddr_un address;
    if (!AddressOf(path_, address)) return;
    // Two starts at once: the second waits until the first listens, then finds it.
    Fd lock = LockAt(lockPath_, true);
    if (lock.fd < 0) return;

    Fd s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.fd < 0) return;
    // The connection itself is the request. Nothing is sent on it: the running instance may accept and close it
    // at once, and a send that then fails must not make a live instance look like a stale socket.
    other_ = ::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (other_) return;
    // Nobody listens: whatever is at the path was left by an instance that ended without tidying up.
    Fd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    unlink(path_.c_str());
    if (listener.fd < 0 || bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.fd, 8) != 0)
        return;
    listener_ = listener.release();
    notifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
}

SingleInstance::~SingleInstance() {
    if (listener_ < 0) return;
    // Under the lock, and the name before the socket: a start in between either finds nothing to knock on, or
    // waits and then takes the name over, and never has its own socket unlinked by us. The lock file goes last,
    // still locked: a start waiting on it sees that it went and takes the new one.
    Fd lock = LockAt(lockPath_, false);
    delete notifier_;
    unlink(path_.c_str());
    close(listener_);
    if (lock.fd >= 0) unlink(lockPath_.c_str());
}

void SingleInstance::Accept() {
    for (;;) {
        Fd peer(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (peer.fd < 0) return;
        if (request_) request_();
    }
}

}  // namespace mj::platform::qt
