/*
 * Reads and writes the skin file: a 24-byte little-endian header (magic, version, flags, payload
 * length, CRC-32 of the payload, password check), then the key=value source text itself as the
 * payload. Compile and Parse both pass the text through ReadLines, so a source Compile accepts is
 * accepted again by Parse. Parse checks the header fields in a fixed order, so each kind of damage
 * maps to its own Result. Load puts a caller-supplied file reader in front of Parse.
 */
#include "platform/engines/skinformat/SkinFormat.h"

#include <algorithm>
#include <array>

namespace mj::skin {
namespace {

// The thirteen colours every skin must define; ReadLines rejects a source lacking any of them, and
// ColourKeys hands out this array as it stands.
constexpr const char* kColourKeys[] = {
    "window",         "text",           "button",          "button.text",
    "button.hover",   "button.pressed", "button.disabled", "button.disabled.text",
    "border",         "edit",           "edit.text",       "progress",
    "progress.chunk",
};

// Little-endian readers with unchecked indexing; Parse calls them only after confirming the file
// holds the whole 24-byte header.
std::uint32_t Le32(std::span<const unsigned char> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t Le16(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint64_t Le64(std::span<const unsigned char> b, std::size_t at) {
    return std::uint64_t(Le32(b, at)) | std::uint64_t(Le32(b, at + 4)) << 32;
}
// Appends the low `bytes` bytes of v, least significant first: Put(out, 0x0102, 2) appends 02 then
// 01.
void Put(std::vector<unsigned char>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Strips spaces, tabs and carriage returns at both ends, so lines ending in \r\n read like lines
// ending in \n.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Parses the lines; false with a message on the first bad one.
bool ReadLines(std::string_view text, std::map<std::string, std::string>& values, std::string& error) {
    // Blank and comment lines are counted too, so the message names the line as an editor shows
    // it.
    std::size_t line = 0;
    while (!text.empty()) {
        ++line;
        const std::size_t nl = text.find('\n');
        std::string_view l = Trim(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (l.empty() || l.front() == '#') continue;
        const std::size_t eq = l.find('=');
        // The check runs on the trimmed line, so "  =x" is refused just as "=x" is; an empty value
        // is accepted.
        if (eq == std::string_view::npos || eq == 0) {
            error = "line " + std::to_string(line) + ": expected key=value";
            return false;
        }
        // A repeated key keeps its last value.
        values[std::string(Trim(l.substr(0, eq)))] = std::string(Trim(l.substr(eq + 1)));
    }
    // Colours are checked only after every line has been read, so a colour defined anywhere in the
    // text counts.
    for (const char* key : kColourKeys) {
        Rgb c;
        auto it = values.find(key);
        if (it == values.end() || !ParseColour(it->second, c)) {
            error = std::string("colour ") + key + " missing or not #rrggbb";
            return false;
        }
    }
    // A skin that may recolour: "map.rrggbb" gives the colour it shows for a definition's rrggbb, "link",
    // "link.hover" and "link.visited" the hyperlinks' colours.
    for (const auto& [key, value] : values) {
        // For a map key, the part after "map." must itself be six hex digits: "map.ff0000=#00ff00"
        // passes, while "map.red=#00ff00" fails on its key.
        const bool mapKey = key.rfind("map.", 0) == 0;
        if (!mapKey && key != "link" && key != "link.hover" && key != "link.visited") continue;
        Rgb c;
        std::string mapped(1, '#');
        if (mapKey) mapped.append(key, 4, std::string::npos);
        if ((mapKey && !ParseColour(mapped, c)) || !ParseColour(value, c)) {
            error = key + ": expected a colour #rrggbb";
            return false;
        }
    }
    if (auto it = values.find("recolour"); it != values.end() && it->second != "yes" && it->second != "no") {
        error = "recolour must be yes or no";
        return false;
    }
    if (auto it = values.find("font.size"); it != values.end()) {
        const std::string& v = it->second;
        // The two-character cap comes before stoi, so stoi only ever sees one or two digits; "08"
        // reads as 8 and is refused, "09" passes.
        if (v.empty() || v.size() > 2 ||
            !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) || std::stoi(v) < 9 ||
            std::stoi(v) > 20) {
            error = "font.size must be 9 to 20";
            return false;
        }
    }
    if (auto it = values.find("radius"); it != values.end()) {
        const std::string& v = it->second;
        // Same shape as font.size but with no lower bound; leading zeros are allowed, so "07"
        // gives 7.
        if (v.empty() || v.size() > 2 ||
            !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) || std::stoi(v) > 12) {
            error = "radius must be 0 to 12";
            return false;
        }
    }
    return true;
}

}  // namespace

std::string Skin::Get(const std::string& key, const std::string& fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

std::span<const char* const> ColourKeys() {
    return kColourKeys;
}

// Standard reflected CRC-32 (polynomial 0xEDB88320, all-ones start and final XOR), with the table
// built on the first call; over "123456789" it gives 0xCBF43926.
std::uint32_t Crc32(std::span<const unsigned char> bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// 64-bit FNV-1a over a fixed prefix followed by the password, so the header holds only this hash
// and Parse compares hashes.
std::uint64_t PasswordCheck(std::string_view password) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : std::string("mijutong-skin:") + std::string(password)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Case-insensitive #rrggbb only: "#1a2B3c" gives r=26, g=43, b=60, while "#abc" or a missing "#"
// returns false and leaves out unchanged.
bool ParseColour(std::string_view text, Rgb& out) {
    if (text.size() != 7 || text[0] != '#') return false;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        const char c = text[static_cast<std::size_t>(i) + 1];
        if (c >= '0' && c <= '9')
            v[i] = c - '0';
        else if (c >= 'a' && c <= 'f')
            v[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v[i] = c - 'A' + 10;
        else
            return false;
    }
    out = {v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]};
    return true;
}

// A null or empty path, or a reader returning false, gives kUnreadable before any parsing; a null
// password is read as empty.
Result Load(const char* path, const char* password, bool (*read)(const char*, std::vector<unsigned char>&), Skin& out) {
    std::vector<unsigned char> bytes;
    if (!path || !*path || !read(path, bytes)) return kUnreadable;
    return Parse(bytes, password ? password : "", out);
}

Result Parse(std::span<const unsigned char> file, std::string_view password, Skin& out) {
    // Only a non-empty prefix of ".SKN" shorter than four bytes counts as truncated: ".SK" gives
    // kTruncated, while "abc" or an empty file gives kNotASkin.
    if (file.size() < 4 || file[0] != '.' || file[1] != 'S' || file[2] != 'K' || file[3] != 'N') {
        return file.size() < 4 && file.size() > 0 && std::equal(file.begin(), file.end(), ".SKN") ? kTruncated
                                                                                                  : kNotASkin;
    }
    // The size limit is checked only once the magic matches, so an oversized file of another
    // format still reports kNotASkin.
    if (file.size() > kMaxFileSize) return kUnreadable;
    if (file.size() < kHeaderSize) return kTruncated;
    const std::uint16_t version = Le16(file, 4), flags = Le16(file, 6);
    if (version == 0) return kNotASkin;
    if (version > kFormatVersion) return kNewerVersion;
    const std::uint32_t length = Le32(file, 8);
    // The stored length must equal the bytes actually after the header; one byte more or less
    // gives kTruncated, as does a CRC mismatch.
    if (length != file.size() - kHeaderSize) return kTruncated;
    const auto payload = file.subspan(kHeaderSize);
    if (Crc32(payload) != Le32(file, 12)) return kTruncated;
    // With the password flag, the stored check must equal the given password's hash; without it
    // the field must be zero, or the file is malformed.
    if ((flags & kFlagPassword) ? Le64(file, 16) != PasswordCheck(password) : Le64(file, 16) != 0)
        return (flags & kFlagPassword) ? kWrongPassword : kMalformed;
    // Built locally and moved into out only on success, so out keeps its old contents on every
    // failure.
    Skin skin;
    skin.flags = flags;
    std::string error;
    if (!ReadLines(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), skin.values, error))
        return kMalformed;
    out = std::move(skin);
    return kAttached;
}

// Validates with the same ReadLines as Parse, then writes the header and the source unchanged as
// the payload, with the length and CRC taken over that source.
std::vector<unsigned char> Compile(std::string_view source, std::string_view password, std::uint16_t flags,
                                   std::string& error) {
    std::map<std::string, std::string> values;
    if (!ReadLines(source, values, error)) return {};
    if (!password.empty()) flags |= kFlagPassword;
    if (values.count("recolour") && values["recolour"] == "yes") flags |= kFlagMayRecolour;
    std::vector<unsigned char> out = {'.', 'S', 'K', 'N'};
    Put(out, kFormatVersion, 2);
    Put(out, flags, 2);
    Put(out, source.size(), 4);
    Put(out, Crc32({reinterpret_cast<const unsigned char*>(source.data()), source.size()}), 4);
    // Without a password the check field is zero, as Parse requires of files without the flag.
    Put(out, (flags & kFlagPassword) ? PasswordCheck(password) : 0, 8);
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

}  // namespace mj::skin
