/*
 * Runs HTTP and FTP servers on loopback ports for the download tests, plus Pattern, which gives
 * the same bytes for a given length and seed so that any range can be checked. A ServerProcess
 * makes a temporary folder and picks a port; the Nginx and FtpServer constructors then write their
 * files and configuration and call Start, which execs the server and waits until the port accepts
 * connections. The destructor signals the child, reaps it and removes the folder. FaultServer
 * instead serves in-process: an accept thread starts a thread per connection running Serve, which
 * counts requests under mutex_ and picks a misbehaviour from the path's prefix.
 */
#include "support/TestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mj::test {

std::string Pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    // Seed 0 starts the state at 1; the three shift steps are a 32-bit xorshift, and each byte is
    // the state's low 8 bits, so a shorter pattern is a prefix of a longer one with the same seed.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    return s;
}

namespace {

// Port 0 lets the kernel choose a free port when bound.
sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

// Binds port 0, reads the assigned port back with getsockname and closes the socket, leaving the
// port for the server to bind itself.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// Uses a fresh socket for every attempt and probes every 20 ms; a timeout of 0 or less returns
// false without trying.
bool WaitForPort(int port, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(port);
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// TMPDIR is used unless it is unset or empty; mkdtemp replaces the six X's, and a failure aborts
// since no test could go on.
std::string MakeTempFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror(tmpl.c_str());
        std::abort();
    }
    return tmpl;
}

// Writes the bytes to a temporary file, signs it with minisign using the secret key file, and
// returns the .minisig text; if the command fails the result is empty. An empty comment leaves out
// -t. The folder is removed either way.
std::string MinisignSignature(const std::string& secretKey, const std::string& bytes, const std::string& comment) {
    const std::string dir = MakeTempFolder("mj-sign");
    const std::string file = dir + "/file", sig = file + ".minisig";
    std::ofstream(file, std::ios::binary) << bytes;
    std::string command = "/usr/bin/minisign -S -s '" + secretKey + "' -m '" + file + "' -x '" + sig + "'";
    if (!comment.empty()) command += " -t '" + comment + "'";
    std::string text;
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) {
        std::ifstream in(sig, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return text;
}

// The port is picked here, so Url works before Start; mkdtemp creates the folder as 0700, widened
// to 0755 so other users can read it.
ServerProcess::ServerProcess(const char* folderPrefix, std::string scheme, int stopSignal)
    : scheme_(std::move(scheme)), stopSignal_(stopSignal) {
    dir_ = MakeTempFolder(folderPrefix);
    chmod(dir_.c_str(), 0755);
    port_ = FreePort();
}

// pid_ is positive only while a started child is running; it is stopped with the subclass's signal
// and reaped before the folder it writes into is removed.
ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, stopSignal_);
        waitpid(pid_, nullptr, 0);
    }
    std::system(("rm -rf '" + dir_ + "'").c_str());
}

std::string ServerProcess::Url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Searches the system folders first, then PATH; empty segments are skipped by the colon > at test,
// and the loop bound lets the last segment, which has no trailing colon, be tried. Returns empty
// when nothing executable is found.
std::string FindProgram(const std::string& name) {
    std::string path = std::string("/usr/sbin:/usr/bin:/sbin:/bin:") + (std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t colon = std::min(path.find(':', at), path.size());
        const std::string candidate = path.substr(at, colon - at) + "/" + name;
        if (colon > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = colon + 1;
    }
    return {};
}

// Only an absolute path is run, so an empty result from FindProgram ends here as error_ rather
// than in execv.
void ServerProcess::Start(const std::vector<std::string>& argv, int timeoutMs) {
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        error_ = "the server program was not found";
        return;
    }
    // The pointers refer into argv's strings, which live until execv has copied them.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child reports a failed exec through a pipe that a successful one closes.
    int report[2];
    // With O_CLOEXEC a successful exec closes the write end, so the parent reads end-of-file; a
    // failed exec writes its errno instead.
    if (pipe2(report, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        execv(args[0], args.data());
        const int err = errno;
        (void)!write(report[1], &err, sizeof err);
        // _exit keeps the child from running the parent's exit handlers and static destructors.
        _exit(127);
    }
    // The parent must drop its own write end, or the read below would never see end-of-file.
    close(report[1]);
    int err = 0;
    // A full int means exec failed and sent errno; zero bytes means the exec succeeded.
    const bool execFailed = read(report[0], &err, sizeof err) == static_cast<ssize_t>(sizeof err);
    close(report[0]);
    if (execFailed) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        error_ = argv[0] + ": " + std::strerror(err);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Probes in 50 ms steps; between probes a child that has already exited is reaped and
    // reported, and one still silent after timeoutMs is killed.
    while (!WaitForPort(port_, 50)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = argv[0] + " ended at once with status " + std::to_string(WEXITSTATUS(status)) +
                     " (its own messages are above)";
            return;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            error_ = argv[0] + " did not listen within " + std::to_string(timeoutMs) + " ms";
            return;
        }
    }
}

// Files go in html/files; html/slow is a symlink to that folder, so /slow/name serves the same
// bytes under the limit_rate location.
Nginx::Nginx(const std::map<std::string, std::string>& files, int connectionLimit)
    : ServerProcess("mj-nginx", "http", SIGQUIT) {
    for (const char* sub : {"/html", "/html/files", "/tmp", "/logs"}) mkdir((dir_ + sub).c_str(), 0755);
    symlink((dir_ + "/html/files").c_str(), (dir_ + "/html/slow").c_str());
    for (const auto& [name, bytes] : files) std::ofstream(dir_ + "/html/files/" + name, std::ios::binary) << bytes;
    std::ofstream conf(dir_ + "/nginx.conf");
    // Run as root, nginx switches its workers to another user unless told otherwise; this line
    // keeps them able to read the folder.
    if (geteuid() == 0) conf << "user root root;\n";
    // Logs, pid and every temporary path are kept inside dir_, with one worker and the echo module
    // loaded for echo_sleep and echo_exec.
    conf << "load_module /usr/lib/nginx/modules/ngx_http_echo_module.so;\nworker_processes 1;\nerror_log " << dir_
         << "/logs/error.log error;\npid " << dir_
         << "/nginx.pid;\nevents { worker_connections 4096; }\nhttp {\n  access_log off;\n"
         << "  client_body_temp_path " << dir_ << "/tmp; proxy_temp_path " << dir_ << "/tmp;\n"
         << "  fastcgi_temp_path " << dir_ << "/tmp; uwsgi_temp_path " << dir_ << "/tmp; scgi_temp_path " << dir_
         << "/tmp;\n  default_type application/octet-stream;\n  limit_conn_zone $binary_remote_addr zone=peraddr:1m;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << dir_
         << "/html;\n    location /slow/ { limit_rate 200k; }\n";
    // Each reply is held a moment, so that the connections really overlap at the server.
    if (connectionLimit > 0)
        conf << "    location ~ ^/limited/(.*)$ { limit_conn peraddr " << connectionLimit
             << "; echo_sleep 0.1; echo_exec /slow/$1; }\n";
    conf << "  }\n}\n";
    conf.close();
    // "daemon off;" keeps nginx in the foreground, so pid_ is the master process that the stop
    // signal (SIGQUIT, nginx's graceful stop) reaches.
    Start({FindProgram("nginx"), "-p", dir_, "-c", dir_ + "/nginx.conf", "-g", "daemon off;"}, 5000);
}

FtpServer::FtpServer(const std::map<std::string, std::string>& files, const std::string& user,
                     const std::string& password, int cutAfter, bool noRest)
    : ServerProcess("mj-ftp", "ftp", SIGTERM) {
    for (const auto& [name, bytes] : files) std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    // The stock pyftpdlib module serves anonymously; any login, cut or REST change needs the
    // inline script below.
    if (user.empty() && cutAfter == 0 && !noRest) {
        Start({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_), "-d", dir_},
              10000);
        return;
    }
    // The script adds the user with listing and read permissions only, or an anonymous user; Cut
    // disables sendfile so every write goes through send, which closes the data connection once
    // cut bytes have gone; norest answers REST with 502.
    const std::string script =
        "import sys\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.handlers import FTPHandler, DTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "user, password, folder, port, cut, norest = sys.argv[1:7]\n"
        "a = DummyAuthorizer()\n"
        "if user: a.add_user(user, password, folder, perm='elr')\n"
        "else: a.add_anonymous(folder)\n"
        "class Cut(DTPHandler):\n"
        "    def use_sendfile(self): return False\n"
        "    def send(self, data):\n"
        "        left = int(cut) - self.tot_bytes_sent\n"
        "        if left <= 0:\n"
        "            self.close()\n"
        "            return 0\n"
        "        return DTPHandler.send(self, data[:left])\n"
        "FTPHandler.authorizer = a\n"
        "if norest == '1': FTPHandler.ftp_REST = lambda self, line: self.respond('502 REST not implemented.')\n"
        "if int(cut): FTPHandler.dtp_handler = Cut\n"
        "FTPServer(('127.0.0.1', int(port)), FTPHandler).serve_forever()\n";
    // The argument order must match sys.argv[1:7] in the script.
    Start({"/usr/bin/python3", "-c", script, user, password, dir_, std::to_string(port_), std::to_string(cutAfter),
           noRest ? "1" : "0"},
          10000);
}

// The new bytes are written beside the file and renamed over it, so a client sees either the old
// file or the whole new one.
void FtpServer::Replace(const std::string& name, const std::string& bytes) {
    const std::string tmp = dir_ + "/." + name + ".new";
    std::ofstream(tmp, std::ios::binary) << bytes;
    rename(tmp.c_str(), (dir_ + "/" + name).c_str());
}

FaultServer::FaultServer() {
    // Ignoring SIGPIPE process-wide keeps a write to a closed client from ending the test process.
    signal(SIGPIPE, SIG_IGN);
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Loopback(0);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Bound to port 0 and read back, so the port is known before the accept thread starts.
    listen(listen_, 512);
    accept_ = std::thread([this] {
        while (!stop_) {
            const int fd = accept(listen_, nullptr, nullptr);
            // After the destructor's shutdown, accept fails and the loop ends on stop_.
            if (fd < 0) continue;
            // A connection accepted after stopping is closed without being served or given a
            // worker.
            if (stop_) {
                close(fd);
                break;
            }
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    });
}

FaultServer::~FaultServer() {
    // stop_ is set first so that the accept loop exits when shutdown wakes it, and so pauses in
    // workers end within 20 ms.
    stop_ = true;
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    accept_.join();
    // Joined without the lock: a worker still starting takes it to count its request.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
}

// An unseen path is inserted with count 0.
int FaultServer::RequestsFor(const std::string& path) {
    std::lock_guard lock(mutex_);
    return paths_[path];
}

std::vector<std::string> FaultServer::Referers() {
    std::lock_guard lock(mutex_);
    return referers_;
}

std::string FaultServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

namespace {

// Repeats send until every byte is out; false once the peer has closed. MSG_NOSIGNAL keeps a
// closed peer from raising SIGPIPE.
bool SendAll(int fd, const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        const ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Reads only until the blank line ending the headers; a body is never read, and a connection
// closed before then is dropped uncounted.
void FaultServer::Serve(int fd) {
    std::string req;
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            close(fd);
            return;
        }
        req.append(buf, static_cast<std::size_t>(n));
    }
    ++requests_;
    std::istringstream in(req);
    std::string method, path;
    in >> method >> path;
    long long from = -1, to = -1;
    // "Range: bytes=100-199" gives from 100, to 199; "bytes=100-" leaves to at -1. The 13 is the
    // length of "Range: bytes=".
    if (const auto r = req.find("Range: bytes="); r != std::string::npos) {
        std::sscanf(req.c_str() + r + 13, "%lld-%lld", &from, &to);
    }
    // For "/ok/1000" and prefix "/ok/", arg gives "1000" and number gives 1000.
    auto arg = [&](const std::string& prefix) { return path.substr(prefix.size()); };
    auto number = [&](const std::string& prefix) { return std::stoll(arg(prefix)); };
    int seen, nth;
    {
        std::lock_guard lock(mutex_);
        // Keyed by the range's end, which a retry of the same piece keeps.
        seen = seen_[path + "@" + std::to_string(to)]++;
        nth = ++paths_[path];
    }
    auto header = [&](const std::string& name) {
        // Matching "\r\nName: " skips the request line and is case-sensitive; an absent header
        // gives an empty string.
        const std::size_t at = req.find("\r\n" + name + ": ");
        if (at == std::string::npos) return std::string();
        const std::size_t b = at + name.size() + 4;
        return req.substr(b, req.find("\r\n", b) - b);
    };
    {
        std::lock_guard lock(mutex_);
        // One entry per request in arrival order, empty when the request had no Referer.
        referers_.push_back(header("Referer"));
    }
    auto pause = [&](int ms) {
        // Sleeps in 20 ms steps so stopping cuts it short; under 20 ms it does not sleep.
        for (int i = 0; i < ms / 20 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    const std::string head = "HTTP/1.1 ";
    // With a range starting inside the body, answers 206 with Content-Range; otherwise the whole
    // body with 200. A 1000-byte body asked for 100-199 gives a 100, b 199, count 100.
    // claimedTotal changes only the total shown, rangeCap shortens the range, cutAfter truncates
    // what is sent below Content-Length.
    auto ranged = [&](const std::string& body, bool cutFirst, bool stallFirst, bool longer,
                      const std::string& extraHeaders = "", long long claimedTotal = -1, long long cutAfter = -1,
                      long long rangeCap = -1) {
        const long long size = static_cast<long long>(body.size());
        long long a = 0, b = size - 1;
        std::string status = "200 OK";
        std::string extra = extraHeaders;
        if (from >= 0 && from < size) {
            a = from;
            b = to >= 0 && to < size ? to : size - 1;
            if (rangeCap > 0) b = std::min(b, a + rangeCap - 1);
            status = "206 Partial Content";
            extra += "Content-Range: bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                     std::to_string(claimedTotal >= 0 ? claimedTotal : size) + "\r\n";
        }
        long long count = b - a + 1;
        if (size == 0) count = 0;
        SendAll(fd, head + status + "\r\nContent-Length: " + std::to_string(count) + "\r\n" + extra +
                        "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n");
        std::string part = count > 0 ? body.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(count)) : "";
        // Appends up to 4096 bytes past the range, beyond the promised Content-Length.
        if (longer && status[0] == '2' && a + count < size)
            part += body.substr(static_cast<std::size_t>(a + count), 4096);
        // The first answer for this range sends a third of its bytes, then closes short of
        // Content-Length.
        if (cutFirst && seen == 0) part.resize(part.size() / 3);
        if (cutAfter >= 0 && static_cast<long long>(part.size()) > cutAfter)
            part.resize(static_cast<std::size_t>(cutAfter));
        // The first answer for this range sends half, holds the connection for stallMs, then
        // closes.
        if (stallFirst && seen == 0) {
            SendAll(fd, part.substr(0, part.size() / 2));
            pause(stallMs);
            close(fd);
            return;
        }
        SendAll(fd, part);
        close(fd);
    };
    const bool ignoresIfRange = path.rfind("/ignore-if-range", 0) == 0;
    // "/changes/2/1000": full reads see versions 1, 2, then 3 from then on, while ranged reads do
    // not advance it. Each version has its own bytes, and a range whose If-Range does not match
    // the current tag gets the whole new body, unless the path is an ignore-if-range one.
    if (path.rfind("/changes/", 0) == 0 || path.rfind("/changes-lm/", 0) == 0 || ignoresIfRange) {
        // Last-Modified instead of an ETag
        const bool lm = path.rfind("/changes-lm/", 0) == 0 || path.rfind("/ignore-if-range-lm/", 0) == 0;
        // rest is what follows the second slash, such as "2/1000".
        const std::string rest = path.substr(path.find('/', 1) + 1);
        const int changes = std::stoi(rest);
        const std::size_t n = static_cast<std::size_t>(std::stoll(rest.substr(rest.find('/') + 1)));
        int version;
        {
            std::lock_guard lock(mutex_);
            version = versions_[path] + 1;
            if (from < 0 && versions_[path] < changes) ++versions_[path];  // the next reader sees a new file
        }
        // The tag embeds the version, so each version has a different ETag or Last-Modified.
        const std::string tag =
            lm ? "Sat, 0" + std::to_string(version) + " Dec 2026 10:00:00 GMT" : "\"v" + std::to_string(version) + "\"";
        if (from >= 0 && header("If-Range") != tag && !ignoresIfRange) from = -1;
        return ranged(Pattern(n, static_cast<unsigned>(version)), false, false, false,
                      (lm ? "Last-Modified: " : "ETag: ") + tag + "\r\n");
    }
    // A range starting at 0 is never shifted; repeats of the same range are answered correctly.
    if (path.rfind("/wrong-start/", 0) == 0) {
        // The first answer to each range starts one byte late.
        const long long n = number("/wrong-start/");
        // The Content-Range states the late start, so a client can see the answer does not begin
        // where it asked.
        if (from > 0 && seen == 0) {
            const std::string body = Pattern(static_cast<std::size_t>(n));
            const long long a = from + 1, b = to >= 0 && to < n ? to : n - 1;
            SendAll(fd, head + "206 Partial Content\r\nContent-Length: " + std::to_string(b - a + 1) +
                            "\r\nContent-Range: bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                            std::to_string(n) + "\r\nConnection: close\r\n\r\n" +
                            body.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a + 1)));
            close(fd);
            return;
        }
        return ranged(Pattern(static_cast<std::size_t>(n)), false, false, false);
    }
    if (path.rfind("/other-total/", 0) == 0) {
        const long long n = number("/other-total/");
        // Content-Range claims a total 1000 bytes larger than the body.
        return ranged(Pattern(static_cast<std::size_t>(n)), false, false, false, "", n + 1000);
    }
    // A request with no Range still gets 206, for bytes 0-99, or 100-199 on the -mid path; ranged
    // requests are served normally, with the size taken from the last path segment.
    if (path.rfind("/first-206", 0) == 0 && from < 0) {
        const bool mid = path.rfind("/first-206-mid/", 0) == 0;
        const long long n = number(mid ? "/first-206-mid/" : "/first-206/");
        from = mid ? 100 : 0;
        to = from + 99;
        return ranged(Pattern(static_cast<std::size_t>(n)), false, false, false);
    }
    if (path.rfind("/first-206", 0) == 0)
        return ranged(Pattern(static_cast<std::size_t>(std::stoll(path.substr(path.rfind('/') + 1)))), false, false,
                      false);
    // "/retry-after/<value>/<k>/<n>": the first k requests get 503 with that Retry-After, then the
    // body of n bytes. A value "date5" becomes an HTTP date five seconds ahead.
    if (path.rfind("/retry-after/", 0) == 0) {
        const std::string rest = arg("/retry-after/");
        const std::string value = rest.substr(0, rest.find('/'));
        const std::string counts = rest.substr(rest.find('/') + 1);
        if (nth <= std::stoi(counts)) {
            std::string said = value;
            if (value.rfind("date", 0) == 0) {
                const std::time_t at = std::time(nullptr) + std::stoi(value.substr(4));
                std::tm tm{};
                gmtime_r(&at, &tm);
                char buf[64];
                std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
                said = buf;
            }
            SendAll(fd,
                    head + "503 Busy\r\nRetry-After: " + said + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            close(fd);
            return;
        }
        return ranged(Pattern(static_cast<std::size_t>(std::stoll(counts.substr(counts.find('/') + 1)))), false, false,
                      false);
    }
    // Sends at most 10240 bytes while Content-Length promises the whole range.
    if (path.rfind("/cut/", 0) == 0)
        return ranged(Pattern(static_cast<std::size_t>(number("/cut/"))), false, false, false, "", -1, 10240);
    // Each range is shortened to 65536 bytes, and Content-Range and Content-Length state the
    // shorter range.
    if (path.rfind("/short-206/", 0) == 0)
        return ranged(Pattern(static_cast<std::size_t>(number("/short-206/"))), false, false, false, "", -1, -1, 65536);
    // "/busy/<k>/<n>": the first k requests get 503 with Retry-After 1.
    if (path.rfind("/busy/", 0) == 0) {
        const std::string rest = arg("/busy/");
        if (nth <= std::stoi(rest)) {
            SendAll(fd, head + "503 Busy\r\nRetry-After: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            close(fd);
            return;
        }
        return ranged(Pattern(static_cast<std::size_t>(std::stoll(rest.substr(rest.find('/') + 1)))), false, false,
                      false);
    }
    // Only the first request trickles, either a header every 2 s with the headers never ending, or
    // the body one byte every 2 s, until the client closes or the server stops; later requests are
    // served normally.
    if (path.rfind("/trickle-", 0) == 0) {
        const bool headTrickle = path.rfind("/trickle-head/", 0) == 0;
        const std::string body = Pattern(static_cast<std::size_t>(std::stoll(path.substr(path.rfind('/') + 1))));
        if (nth > 1) return ranged(body, false, false, false);
        if (headTrickle) {
            bool open = SendAll(fd, head + "200 OK\r\n");
            for (int i = 0; open && !stop_; ++i) {
                pause(2000);
                open = SendAll(fd, "X-Still-Coming: " + std::to_string(i) + "\r\n");
            }
        } else {
            bool open = SendAll(fd, head + "200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                        "\r\nConnection: close\r\n\r\n");
            for (std::size_t i = 0; open && !stop_ && i < body.size(); ++i) {
                open = SendAll(fd, body.substr(i, 1));
                pause(2000);
            }
        }
        close(fd);
        return;
    }
#ifdef MJ_TEST_SIGNING_KEY
    // The signature beside a file, made with the key the test build of the program trusts.
    if (path.rfind("/ok/", 0) == 0 && path.ends_with(".minisig")) {
        const std::size_t n = static_cast<std::size_t>(number("/ok/"));
        std::string sig;
        {
            // The signature for each size is made once and cached; the lock is held while signing,
            // so concurrent requests wait for it.
            std::lock_guard lock(mutex_);
            auto& cached = signatures_[n];
            if (cached.empty()) cached = MinisignSignature(MJ_TEST_SIGNING_KEY, Pattern(n));
            sig = cached;
        }
        return ranged(sig, false, false, false);
    }
#endif
    if (path.rfind("/ok/", 0) == 0)
        return ranged(Pattern(static_cast<std::size_t>(number("/ok/"))), false, false, false);
    if (path.rfind("/drop/", 0) == 0)
        return ranged(Pattern(static_cast<std::size_t>(number("/drop/"))), true, false, false);
    if (path.rfind("/stall/", 0) == 0)
        return ranged(Pattern(static_cast<std::size_t>(number("/stall/"))), false, true, false);
    if (path.rfind("/longer/", 0) == 0)
        return ranged(Pattern(static_cast<std::size_t>(number("/longer/"))), false, false, true);
    // A requested range is dropped, so the answer is 200 with the whole body.
    if (path.rfind("/ignore-range/", 0) == 0) {
        from = -1;
        return ranged(Pattern(static_cast<std::size_t>(number("/ignore-range/"))), false, false, false);
    }
    // No Content-Length; the body ends when the connection closes.
    if (path.rfind("/nolength/", 0) == 0) {
        SendAll(fd,
                head + "200 OK\r\nConnection: close\r\n\r\n" + Pattern(static_cast<std::size_t>(number("/nolength/"))));
    } else if (path.rfind("/status/", 0) == 0) {
        // "/status/404" answers with that code and a five-byte body.
        const std::string code = arg("/status/");
        SendAll(fd, head + code + " Nope\r\nContent-Length: 5\r\nConnection: close\r\n\r\nnope\n");
    } else if (path.rfind("/redirect/", 0) == 0) {
        // "/redirect/301/ok/10" answers 301 with Location "/ok/10"; the code is always the first
        // three characters.
        const std::string rest = arg("/redirect/");
        const std::string code = rest.substr(0, 3);
        SendAll(fd, head + code + " Moved\r\nLocation: " + rest.substr(3) +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (path == "/page") {
        // The script calls alert and then changes the title, so a test can see that the script
        // ran.
        const std::string html =
            "<html><head><title>mijutong test page</title></head><body style='margin:0'>"
            "<div style='height:232px;background:#f00'>top</div><p id=t>visible</p>"
            "<script>alert('no dialog may show this'); document.title += ' ran';</script></body></html>";
        SendAll(fd, head + "200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                        std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html);
    } else if (path == "/loop") {
        SendAll(fd, head + "302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
        SendAll(fd, head + "404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    // Closes the connection for the branches above that did not return.
    close(fd);
}

}  // namespace mj::test
