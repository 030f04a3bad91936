/*
 * Plain string helpers for the download library. They parse an address into scheme, host, port and
 * path, read Content-Range, Retry-After and fixed-format HTTP date values, pull out, strip or mask
 * the "user:password@" part of an address, and percent-encode a request path. The three
 * user-information functions share one private locator of that span, so they agree on where it
 * starts and ends. Malformed input comes back as nullopt or as the input unchanged.
 */
#include "platform/engines/download/Address.h"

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
    // Only these four schemes are accepted; each value is the port used when the address names
    // none.
    static const std::map<std::string, int> kPorts = {{"http", 80}, {"ftp", 21}, {"mms", 1755}, {"rtsp", 554}};
    auto it = kPorts.find(a.scheme);
    if (it == kPorts.end()) return std::nullopt;
    const std::size_t hostStart = colon + 3;
    const std::size_t slash = url.find('/', hostStart);
    if (slash == std::string::npos) return std::nullopt;
    std::string hostPort = url.substr(hostStart, slash - hostStart);
    // User information is cut at the last "@", so an "@" inside a password still leaves just the
    // host.
    if (const std::size_t at = hostPort.rfind('@'); at != std::string::npos) hostPort = hostPort.substr(at + 1);
    a.port = it->second;
    // A host containing "]" is a bracketed literal full of colons, so no port is read from it and
    // the default stays.
    if (const std::size_t pc = hostPort.rfind(':');
        pc != std::string::npos && hostPort.find(']') == std::string::npos) {
        const std::string p = hostPort.substr(pc + 1);
        // At most five digits keeps stoi in range; the 1..65535 test then rejects values such as 0
        // or 70000.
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
    // Query and fragment are cut first, so "/dir/file.zip?x=1" gives "file.zip", while "/dir/"
    // leaves an empty last segment and so "index.html".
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
    // The 18-character window keeps any value below the int64 limit, which has 19 digits, so
    // from_chars cannot overflow; a negative value is refused by the v < 0 test.
    std::int64_t v = 0;
    const char* begin = s.data() + at;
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
        if (!total || *total <= *end) return std::nullopt;
        r.total = *total;
    }
    if (value.find_first_not_of(" \t", at) != std::string::npos) return std::nullopt;
    return r;
}

// Example with capMs 30000: "120" is 120000 and clamps to 30000, "0" becomes 1000, and a date
// already past gives a negative span that also becomes 1000. More than six digits skips stoi and
// takes the cap directly.
std::optional<int> RetryAfterMs(const std::string& value, int capMs, std::int64_t now) {
    std::int64_t ms;
    if (value.empty()) return std::nullopt;
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        ms = value.size() > 6 ? capMs : std::int64_t{std::stoi(value)} * 1000;
    } else if (const auto at = ParseHttpDate(value)) {
        ms = (*at - now) * 1000;
    } else {
        return std::nullopt;
    }
    // Sooner than a second, many connections would hammer a server that asked them to wait.
    return static_cast<int>(std::clamp<std::int64_t>(ms, 1000, std::max(capMs, 1000)));
}

std::optional<std::int64_t> ParseHttpDate(const std::string& value) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": fixed positions.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Length 29 and the fixed separators pin every field to its column; any other date layout
    // fails here.
    if (value.size() != 29 || value[3] != ',' || value.compare(25, 4, " GMT") != 0) return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(value[i]))) return std::nullopt;
            v = v * 10 + (value[i] - '0');
        }
        return v;
    };
    const auto day = digits(5, 2), year = digits(12, 4), hour = digits(17, 2), minute = digits(20, 2),
               second = digits(23, 2);
    // There is no break: only one month name can match at column 8, and month stays -1 when none
    // does.
    int month = -1;
    for (int i = 0; i < 12; ++i)
        if (value.compare(8, 3, kMonths[i]) == 0) month = i + 1;
    // A second of 60 is allowed for a leap second; the day is checked only against 31, not against
    // the month's length.
    if (!day || !year || !hour || !minute || !second || month < 0 || value[16] != ' ' || value[19] != ':' ||
        value[22] != ':' || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    // Days since 1970 of a civil date (the proleptic Gregorian calendar).
    const int y = *year - (month <= 2);
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + *day - 1;
    const std::int64_t days = std::int64_t{era} * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

namespace {

// Where the authority's user information stands: [begin, end) including the "@"; nullopt when there is none.
std::optional<std::pair<std::size_t, std::size_t>> UserInfoSpan(const std::string& url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos) return std::nullopt;
    const std::size_t begin = colon + 3;
    const std::size_t hostEnd = url.find_first_of("/?#", begin);
    // Searching back from the end of the authority ignores an "@" in the path or query. When the
    // user information itself holds an "@", the last one wins; an "@" before "://" is refused by
    // the next test.
    const std::size_t at = url.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
    if (at == std::string::npos || at < begin) return std::nullopt;
    return std::pair{begin, at + 1};
}

// A "%" not followed by two hex digits is copied as it stands.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::optional<UserInfo> UserInfoOf(const std::string& url) {
    const auto span = UserInfoSpan(url);
    if (!span) return std::nullopt;
    // This is the span without its trailing "@". Example: "a%40b:pw@host" yields user "a@b" and
    // password "pw"; with no ":" the whole text is the user and the password is empty.
    const std::string info = url.substr(span->first, span->second - 1 - span->first);
    const std::size_t colon = info.find(':');
    return UserInfo{PercentDecoded(info.substr(0, colon)),
                    colon == std::string::npos ? std::string() : PercentDecoded(info.substr(colon + 1))};
}

std::string WithoutUserInfo(const std::string& url) {
    const auto span = UserInfoSpan(url);
    return span ? url.substr(0, span->first) + url.substr(span->second) : url;
}

std::string Redacted(const std::string& url) {
    const auto span = UserInfoSpan(url);
    if (!span) return url;
    // The colon must lie inside the span; a user with no password leaves the address as it is.
    const std::size_t colon = url.find(':', span->first);
    if (colon == std::string::npos || colon >= span->second) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(span->second - 1);
}

std::string EncodeForRequest(const std::string& url) {
    const std::size_t colon = url.find("://");
    // Without "://" the whole string counts as the path and is encoded; with a scheme but no "/"
    // after the host, nothing is changed.
    const std::size_t pathStart = colon == std::string::npos ? 0 : url.find('/', colon + 3);
    if (pathStart == std::string::npos) return url;
    std::string out = url.substr(0, pathStart);
    static const char* const kHex = "0123456789ABCDEF";
    for (std::size_t i = pathStart; i < url.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(url[i]);
        // A "%" is never encoded, so escapes already present pass through unchanged; a space
        // becomes "%20".
        if (ch <= 0x20 || ch >= 0x7f || ch == '"' || ch == '<' || ch == '>' || ch == '`') {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

std::optional<std::string> HeaderValue(const std::string& line, const char* name) {
    const std::size_t n = std::char_traits<char>::length(name);
    // The colon must follow the name directly, and a line holding only the name is refused.
    // Example: "Content-Range: bytes 0-1/2\r\n" with name "Content-Range" gives "bytes 0-1/2".
    if (line.size() <= n || line[n] != ':' || strncasecmp(line.c_str(), name, n) != 0) return std::nullopt;
    std::size_t b = n + 1, e = line.size();
    while (b < e && (line[b] == ' ' || line[b] == '\t')) ++b;
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t' || line[e - 1] == '\r' || line[e - 1] == '\n')) --e;
    return line.substr(b, e - b);
}

}  // namespace mj::dl
