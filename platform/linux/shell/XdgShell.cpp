/*
 * Provides the desktop shell services on Linux through POSIX calls, Qt's standard paths and the
 * xdg tools. Every child process here is started by Spawn, which drops the disabled bus address
 * that NoSessionBusOfOurOwn may have set. Output captures a child's stdout through a pipe.
 * HtmlOpenCommand uses it to ask xdg-mime for the HTML handler, and OpenWithFallback runs that
 * handler when xdg-open exits with failure. Children are reaped on detached threads. Files are
 * written under a temporary name and then renamed, and private folders are checked through an open
 * descriptor.
 */
#include "platform/linux/shell/XdgShell.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace mj::platform::shell {
namespace {

constexpr const char* kBusVariable = "DBUS_SESSION_BUS_ADDRESS";
// This is the whole environment entry that NoSessionBusOfOurOwn produces. Spawn drops only an
// entry equal to it, so a bus address the user set is still passed on.
constexpr std::string_view kNoBus = "DBUS_SESSION_BUS_ADDRESS=disabled:";

// The one place that starts processes: argv[0] from PATH without a shell, in a session of its own so it
// outlives us, seeing only descriptors 0, 1 and 2 whatever the program has open (stdout to `out` when given).
// -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& args, int out = -1) {
    // It returns before any spawn attribute or action is made, so there is nothing to destroy.
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made on descriptor 1 does not carry the pipe's close-on-exec flag, so the child
    // keeps it as stdout while the original is closed.
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    // Closes every descriptor numbered 3 and up in the child only.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (*e != kNoBus) env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up in PATH; any nonzero result is reported as -1.
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Runs the command and returns what it printed.
std::string Output(const std::vector<std::string>& args) {
    int pipeFds[2];
    // Both ends are close-on-exec, so no other child inherits them; this child receives the write
    // end only as its stdout.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const pid_t pid = Spawn(args, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string text;
    char buf[512];
    // Reads until end-of-file. EINTR is retried, and any other error stops the loop with the text
    // read so far.
    for (ssize_t n; pid > 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return text;
}

// Flushes a folder's entries, so that a rename in it survives a power loss.
void SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // For example, "a/b/c" gives "a/b", "/x" gives "/" and "name" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool RunFallback(const std::string& target) {
    // Runs the HTML handler with the target as its last argument. It is false when no handler is
    // known or it cannot be started.
    std::vector<std::string> cmd = HtmlOpenCommand();
    if (cmd.empty()) return false;
    cmd.push_back(target);
    const pid_t pid = Spawn(cmd);
    if (pid < 0) return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

std::string WithSlash(std::string p) {
    // For example, "/tmp" gives "/tmp/" and an empty string gives "/".
    if (p.empty() || p.back() != '/') p.push_back('/');
    return p;
}

}  // namespace

void NoSessionBusOfOurOwn() {
    const char* address = std::getenv(kBusVariable);
    // A bus address that is already set is kept as it is.
    if (address && *address) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // A socket at $XDG_RUNTIME_DIR/bus means the desktop runs a bus, so nothing is changed.
    if (runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    // Sets only the part of kNoBus after '=', so the entry Spawn later sees is exactly kNoBus.
    setenv(kBusVariable, std::string(kNoBus.substr(kNoBus.find('=') + 1)).c_str(), 1);
}

std::vector<std::string> SplitExecLine(const std::string& exec) {
    // Cut at the first field code (%u %U %f %F), the counterpart of "%1".
    std::string line = exec;
    // Example: `app --new "%u"` is cut at the quote before the code, giving `app --new `, so no
    // unmatched quote is left behind.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] != '%') continue;
        const char c = line[i + 1];
        if (c == 'u' || c == 'U' || c == 'f' || c == 'F') {
            std::size_t cut = i;
            if (cut > 0 && line[cut - 1] == '"') --cut;
            line.resize(cut);
            break;
        }
        // The character after any other '%' is skipped, so "%%u" is not taken for "%u".
        ++i;  // "%%" and other codes are stepped over
    }
    std::vector<std::string> args;
    std::string cur;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a backslash escapes only ", `, $ and \; any other backslash is kept as
            // it stands.
            if (c == '\\' && i + 1 < line.size() && std::string("\"`$\\").find(line[i + 1]) != std::string::npos)
                cur.push_back(line[++i]);
            else if (c == '"')
                quoted = false;
            else
                cur.push_back(c);
        } else if (c == '"') {
            // `any` records that a quoted part was seen, so `""` yields one empty argument instead
            // of none.
            quoted = any = true;
        } else if (c == ' ' || c == '\t') {
            // Runs of blanks make no empty arguments; an argument ends at each unquoted space or
            // tab.
            if (any || !cur.empty()) args.push_back(cur);
            cur.clear();
            any = false;
        } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
            cur.push_back('%');
            ++i;
        } else {
            cur.push_back(c);
        }
    }
    // Example: `browser --new-window %U` is cut to `browser --new-window `, which gives
    // {"browser", "--new-window"}.
    if (any || !cur.empty()) args.push_back(cur);
    return args;
}

std::vector<std::string> HtmlOpenCommand() {
    // xdg-mime prints a desktop file name such as "browser.desktop" followed by a newline, which
    // is trimmed here.
    std::string desktop = Output({"xdg-mime", "query", "default", "text/html"});
    while (!desktop.empty() && (desktop.back() == '\n' || desktop.back() == ' ')) desktop.pop_back();
    if (desktop.empty()) return {};
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromStdString(desktop));
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QTextStream in(&f);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Only the Exec key of the [Desktop Entry] group counts; Exec lines in other groups, such
        // as actions, are ignored, and the first match wins.
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Exec="))
            return SplitExecLine(line.mid(5).toStdString());
    }
    return {};
}

bool XdgShell::Open(const std::string& target) {
    // True means only that xdg-open started; whether it opened anything is never checked.
    const pid_t pid = Spawn({"xdg-open", target});
    if (pid < 0) return false;
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reap it; nobody waits on the result
    return true;
}

bool XdgShell::OpenWithFallback(const std::string& target) {
    const pid_t pid = Spawn({"xdg-open", target});
    // If xdg-open cannot be started, the fallback runs at once and its result is returned.
    if (pid < 0) return RunFallback(target);
    // xdg-open reports failure only by its exit status; the GUI never waits for it.
    std::thread([pid, target] {
        int status = 0;
        // The fallback runs on a nonzero exit or a death by signal. If waitpid fails, no fallback
        // runs.
        if (waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) RunFallback(target);
    }).detach();
    return true;
}

std::optional<std::string> XdgShell::SpecialFolder(Folder folder) {
    switch (folder) {
        case Folder::Desktop: {
            const QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
            if (d.isEmpty()) return std::nullopt;
            return WithSlash(d.toStdString());
        }
        case Folder::Temporary: {
            // The shared temporary folder is anyone's: the skin file goes where only this user can enter.
            const uid_t me = geteuid();
            // Only an absolute runtime path is used; a relative one goes straight to the temporary
            // folder.
            if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
                if (auto f = PrivateFolder(runtime, "mijutong", me)) return f;
            const QString t = QDir::tempPath();
            if (t.isEmpty()) return std::nullopt;
            // For example, uid 1000 gives "<tmp>/mijutong-1000", with "mijutong-1000-" as the
            // prefix beside it.
            const std::string name = "mijutong-" + std::to_string(me);
            if (auto f = PrivateFolder(t.toStdString(), name, me)) return f;
            // Another account made that name first (or planted a link there): never used, and the program
            // carries on in a folder of its own beside it.
            return PrivateFolderBeside(t.toStdString(), name + "-", me);
        }
        case Folder::System: {
            const QString home = QDir::homePath();
            if (home.isEmpty()) return std::nullopt;
            const QString dir = home + "/.local/lib/mijutong";
            // The folder is made when missing, and the path is returned whatever mkpath reports.
            QDir().mkpath(dir);
            return WithSlash(dir.toStdString());
        }
    }
    // Reached only for a Folder value outside the listed cases.
    return std::nullopt;
}

bool XdgShell::Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool XdgShell::IsRegularFile(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a regular file counts.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool XdgShell::Remove(const std::string& path) {
    return !path.empty() && unlink(path.c_str()) == 0;
}

bool XdgShell::WriteWhole(const std::string& path, std::span<const unsigned char> bytes) {
    if (path.empty()) return false;
    // A write that fails part-way must never leave a file of the final name behind, and the temporary name is
    // made new (O_EXCL), so nothing planted there is followed or written through.
    std::string tmp = path + ".part-XXXXXX";
    // mkostemp fills in the XXXXXX in place and creates the file 0600. Because the name is the
    // target plus a suffix, it lies in the same folder, and the rename below stays within one file
    // system.
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        // A short write moves `done` forward and the loop writes the rest; EINTR is retried.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename: after a power loss the final name holds all of it or none.
    if (ok && ::fsync(fd) != 0) ok = false;
    // A failed close also fails the write, since a late write error can show up only there.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) {
        SyncFolderOf(path);
        return true;
    }
    ::unlink(tmp.c_str());
    return false;
}

std::optional<std::string> PrivateFolder(const std::string& parent, const std::string& name, uid_t owner) {
    if (parent.empty() || name.empty()) return std::nullopt;
    const std::string path = WithSlash(parent) + name;
    // EEXIST is accepted so an existing folder is reused; it is checked below like a new one.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    // Opened without following a link, then judged by what was opened, so nothing can be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner;
    // For example, mode 0755 has group and other bits 055, so it is narrowed to 0700, and a failed
    // fchmod refuses the folder.
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok) return std::nullopt;
    return WithSlash(path);
}

std::optional<std::string> PrivateFolderBeside(const std::string& parent, const std::string& prefix, uid_t owner) {
    if (parent.empty() || prefix.empty()) return std::nullopt;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(parent.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string_view(e->d_name).starts_with(prefix)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // Sorting makes every start try the same candidates in the same order, so it settles on the
    // same folder. Names that belong to other accounts fail PrivateFolder and are passed over.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        if (auto f = PrivateFolder(parent, n, owner)) return f;
    std::string tmpl = WithSlash(parent) + prefix + "XXXXXX";
    // mkdtemp makes a new 0700 folder with a unique name; it is not checked for ownership, since
    // it was just created.
    if (!::mkdtemp(tmpl.data())) return std::nullopt;
    return WithSlash(tmpl);
}

std::optional<std::int64_t> XdgShell::FileSize(const std::string& path) {
    struct stat st;
    // stat follows links, so a link reports the size of its target.
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

bool XdgShell::ReadEach(const std::string& path, const std::function<void(const unsigned char*, std::size_t)>& chunk) {
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One 64 KiB buffer is reused, so the pointer handed to `chunk` is valid only during that
    // call.
    std::vector<unsigned char> buffer(std::size_t{1} << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End-of-file gives true. A read error gives false, even after some chunks have
            // already been delivered.
            ok = n == 0;
            break;
        }
        chunk(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

std::int64_t XdgShell::UptimeMs() {
    using namespace std::chrono;
    // The steady clock's epoch is unspecified, so only differences between two readings are
    // meaningful.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace mj::platform::shell
