// Servers for the download tests, on 127.0.0.1 only: nginx with a configuration of the tests' own, and a
// small server of ours that misbehaves on purpose.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mj::test {

// Deterministic contents for a test file of n bytes.
std::string Pattern(std::size_t n, unsigned seed = 7);

// A fresh private folder under $TMPDIR (else /tmp): a test run keeps everything it makes in one place.
std::string MakeTempFolder(const std::string& prefix);

// A minisign signature of `bytes` (the .minisig file's text) made by minisign with `secretKey`; empty on a failure.
std::string MinisignSignature(const std::string& secretKey, const std::string& bytes, const std::string& comment = "");

int FreePort();
bool WaitForPort(int port, int timeoutMs);

// A server program run in a child process from a temporary folder of its own, on a free loopback port;
// stopped with `stopSignal` and its folder removed at the end.
class ServerProcess {
public:
    ServerProcess(const char* folderPrefix, std::string scheme, int stopSignal);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    std::string Url(const std::string& path) const;
    bool Running() const { return pid_ > 0; }
    // Why the server is not running: the program could not be started, ended at once, or never listened.
    const std::string& Error() const { return error_; }

protected:
    // Starts argv and waits for its port; on a failure the child is stopped, Running() is false and Error() says
    // why, as soon as that is known.
    void Start(const std::vector<std::string>& argv, int timeoutMs);
    std::string dir_;
    int port_ = 0;

private:
    std::string scheme_;
    int stopSignal_;
    int pid_ = -1;
    std::string error_;
};

// The program's absolute path: the system folders first (an ordinary user's PATH lacks /usr/sbin), then PATH.
std::string FindProgram(const std::string& name);

class Nginx : public ServerProcess {
public:
    // Serves `files` (name → bytes) under /files/, and the same under /slow/ at 200 KB/s per connection; with a
    // limit, also under /limited/ at that rate and at most that many connections from one address (503 beyond).
    explicit Nginx(const std::map<std::string, std::string>& files, int connectionLimit = 0);
};

// A read-only FTP server (Debian's pyftpdlib) serving `files` from a folder of its own: anonymous, or only for
// `user` with `password` when one is given; with cutAfter, every transfer is broken off after that many bytes;
// with noRest, REST is refused (a server that cannot start a file in the middle).
class FtpServer : public ServerProcess {
public:
    explicit FtpServer(const std::map<std::string, std::string>& files, const std::string& user = "",
                       const std::string& password = "", int cutAfter = 0, bool noRest = false);
    // Puts a new file in the place of `name`, as an upload by another client would (a new inode, a new time).
    void Replace(const std::string& name, const std::string& bytes);
};

// Paths: /ok/N (N bytes, ranges honoured; in the program's tests /ok/N.minisig is its signature by the tests' key),
// /nolength/N, /status/CODE, /ignore-range/N, /drop/N (each piece is cut after a third of its bytes the first time it
// is asked for), /stall/N (the first request stops sending half way), /longer/N (206 bodies run past the range),
// /redirect/CODE/TARGET, /loop. Servers that lie or change: /changes/K/N (an ETag'd file that becomes a new version,
// Pattern(N, version), after each of the first K unranged requests; If-Range honoured; /changes-lm/K/N the same with
// Last-Modified), /wrong-start/N (the first answer to each range starts a byte late), /other-total/N (206 replies name
// another length), /first-206/N (the unranged request gets "bytes 0-99/N"), /first-206-mid/N ("bytes 100-199/N"),
// /busy/K/N (the first K requests get 503 with Retry-After: 1), /trickle-head/N (the first reply sends a header
// line every 2 s), /trickle-body/N (the first reply's body comes one byte every 2 s),
// /ignore-if-range/K/N and /ignore-if-range-lm/K/N (as /changes/, but ranges of whatever version is current are
// served as 206 whatever If-Range says), /retry-after/V/K/N (the first K requests get 503 with Retry-After: V,
// where "dateS" stands for an HTTP date S seconds ahead), /cut/N (every reply ends after 10240 bytes of its
// body), /short-206/N (a range is answered with at most its first 65536 bytes, honestly labelled).
// Every request's Referer is kept (Referers()).
class FaultServer {
public:
    FaultServer();
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;
    std::string Url(const std::string& path) const;
    int Requests() const { return requests_; }
    int RequestsFor(const std::string& path);
    std::vector<std::string> Referers();
    int stallMs = 3000;

private:
    void Serve(int fd);
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread accept_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::map<std::string, int> seen_;  // how often a path with its range was asked
    std::map<std::string, int> paths_;
    std::map<std::string, int> versions_;
    std::map<std::size_t, std::string> signatures_;  // by the size of the /ok/ file signed
    std::vector<std::string> referers_;
};

}  // namespace mj::test
