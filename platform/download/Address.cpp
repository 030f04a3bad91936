/*
 * Parses download addresses and reply header values without touching the network. ParseAddress
 * splits a URL into a lower-case scheme, host, port and path, and FileNameOf turns that path into
 * a local file name. The header helpers take the value out of a raw header line and turn
 * Content-Range and Retry-After text into numbers.
 */
#include "platform/download/Address.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace mj::dl {

std::optional<Address> ParseAddress(const std::string& url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos) return std::nullopt;
    Address a;
    a.scheme = url.substr(0, colon);
    std::transform(a.scheme.begin(), a.scheme.end(), a.scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    // Only these four schemes are accepted; each maps to the port used when the address names
    // none.
    static const std::map<std::string, int> kPorts = {{"http", 80}, {"ftp", 21}, {"mms", 1755}, {"rtsp", 554}};
    auto it = kPorts.find(a.scheme);
    if (it == kPorts.end()) return std::nullopt;
    const std::size_t hostStart = colon + 3;
    const std::size_t slash = url.find('/', hostStart);
    if (slash == std::string::npos) return std::nullopt;
    std::string hostPort = url.substr(hostStart, slash - hostStart);
    if (const std::size_t at = hostPort.rfind('@'); at != std::string::npos) hostPort = hostPort.substr(at + 1);
    a.port = it->second;
    // Any ']' in the host part skips port parsing, so a bracketed host keeps its colons, and
    // anything after the bracket, in host.
    if (const std::size_t pc = hostPort.rfind(':');
        pc != std::string::npos && hostPort.find(']') == std::string::npos) {
        const std::string p = hostPort.substr(pc + 1);
        // At most five digits keeps stoi in range; "8080" gives 8080, while "0" and "70000" are
        // rejected just below.
        if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        a.port = std::stoi(p);
        if (a.port <= 0 || a.port > 65535) return std::nullopt;
        hostPort.resize(pc);
    }
    if (hostPort.empty()) return std::nullopt;
    a.host = hostPort;
    a.path = url.substr(slash);
    return a;
}

std::string FileNameOf(const Address& a) {
    // The path always starts with '/', so rfind finds one: "/a/b.zip?x=1" gives "b.zip", and "/"
    // gives "index.html".
    std::string path = a.path.substr(0, a.path.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    return name.empty() ? "index.html" : name;
}

bool IsFtpAddress(const std::string& url) {
    return url.size() > 6 && strncasecmp(url.c_str(), "ftp://", 6) == 0;
}

namespace {

// A whole decimal number of at most 18 digits from s[at], advancing at; nullopt when there is none.
std::optional<std::int64_t> Number(const std::string& s, std::size_t& at) {
    std::int64_t v = 0;
    const char* begin = s.data() + at;
    // Reading at most 18 digits keeps the value below the int64 limit, so from_chars cannot
    // overflow.
    const char* end = s.data() + std::min(s.size(), at + 18);
    const auto [p, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || p == begin || v < 0) return std::nullopt;
    at += static_cast<std::size_t>(p - begin);
    return v;
}

}  // namespace

std::optional<ContentRange> ParseContentRange(const std::string& value) {
    if (value.size() < 6 || strncasecmp(value.c_str(), "bytes", 5) != 0) return std::nullopt;
    std::size_t at = 5;
    while (at < value.size() && (value[at] == ' ' || value[at] == '=')) ++at;
    ContentRange r;
    const auto start = Number(value, at);
    if (!start || at >= value.size() || value[at++] != '-') return std::nullopt;
    const auto end = Number(value, at);
    if (!end || at >= value.size() || value[at++] != '/' || *end < *start) return std::nullopt;
    r.start = *start;
    r.end = *end;
    if (at < value.size() && value[at] == '*') {
        ++at;
    } else {
        const auto total = Number(value, at);
        // The total must exceed the last byte: "0-99/100" passes, "0-99/99" fails.
        if (!total || *total <= *end) return std::nullopt;
        r.total = *total;
    }
    if (value.find_first_not_of(" \t", at) != std::string::npos) return std::nullopt;
    return r;
}

std::optional<int> RetryAfterMs(const std::string& value, int capMs) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    // More than six digits could overflow the multiplication by 1000, so they give the cap; with a
    // 60000 cap, "30" gives 30000.
    if (value.size() > 6) return capMs;
    return std::min(capMs, std::stoi(value) * 1000);
}

std::optional<std::string> HeaderValue(const std::string& line, const char* name) {
    const std::size_t n = std::char_traits<char>::length(name);
    // The colon must follow the name directly, so "Content-Length :" does not match.
    if (line.size() <= n || line[n] != ':' || strncasecmp(line.c_str(), name, n) != 0) return std::nullopt;
    std::size_t b = n + 1, e = line.size();
    while (b < e && (line[b] == ' ' || line[b] == '\t')) ++b;
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t' || line[e - 1] == '\r' || line[e - 1] == '\n')) --e;
    return line.substr(b, e - b);
}

}  // namespace mj::dl
