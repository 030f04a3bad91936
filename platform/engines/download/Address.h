// Addresses and the reply headers the download library reads; no network type in here, so tests use it freely.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mj::dl {

struct Address {
    std::string scheme;  // lower case
    std::string host;
    int port = 0;
    std::string path;  // from the first "/" after the host
};

// The schemes the design names, each with its default port; nullopt for anything else or a malformed address.
std::optional<Address> ParseAddress(const std::string& url);
// The last path segment without query or fragment; "index.html" for an address ending in "/".
std::string FileNameOf(const Address& a);
bool IsFtpAddress(const std::string& url);

// "bytes a-b/total": total is -1 for "*".
struct ContentRange {
    std::int64_t start = 0, end = 0, total = -1;
};
std::optional<ContentRange> ParseContentRange(const std::string& value);

// Retry-After in milliseconds, a number of seconds or an HTTP date (IMF-fixdate, read against `now`, seconds
// since 1970 in UTC), never less than a second and never more than capMs; nullopt for garbage.
std::optional<int> RetryAfterMs(const std::string& value, int capMs, std::int64_t now);
// Seconds since 1970 of an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"); nullopt for anything else.
std::optional<std::int64_t> ParseHttpDate(const std::string& value);

// The user information of an address ("user:password@"), percent-decoded; nullopt when it has none.
struct UserInfo {
    std::string user, password;
};
std::optional<UserInfo> UserInfoOf(const std::string& url);
// The address without its user information: what may be shown to another server.
std::string WithoutUserInfo(const std::string& url);
// The address as a log line may show it: a password becomes "***".
std::string Redacted(const std::string& url);
// Bytes a browser would not send as they are (space, quotes, angle brackets, controls, bytes of 0x80 and up)
// percent-encoded after the host; the rest untouched.
std::string EncodeForRequest(const std::string& url);

// The value of a header line when its name matches (case-insensitive), trimmed; nullopt otherwise.
std::optional<std::string> HeaderValue(const std::string& line, const char* name);

}  // namespace mj::dl
