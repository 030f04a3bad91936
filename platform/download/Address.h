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

// Retry-After in milliseconds when it is a number of seconds, capped; nullopt for a date or garbage.
std::optional<int> RetryAfterMs(const std::string& value, int capMs);

// The value of a header line when its name matches (case-insensitive), trimmed; nullopt otherwise.
std::optional<std::string> HeaderValue(const std::string& line, const char* name);

}  // namespace mj::dl
