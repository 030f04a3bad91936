#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Text.h"
#include "platform/engines/text/Cp936Char.h"

namespace mj::platform {
namespace {

std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;  // a stray byte stands alone
}

// The code point of one whole UTF-8 character; 0xFFFD for a malformed one.
char32_t CodePoint(std::string_view ch) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(ch[i])); };
    switch (ch.size()) {
        case 1: return b(0) < 0x80 ? b(0) : 0xFFFD;
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        default: return 0xFFFD;
    }
}

// Calls f(character) for each whole UTF-8 character; a lead byte without its continuation bytes, or an
// overlong form, stands alone (and reads as U+FFFD), so no following character is swallowed.
template <typename F>
void EachChar(std::string_view utf8, F f) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t n = Utf8Length(static_cast<unsigned char>(utf8[i]));
        if (i + n > utf8.size()) n = 1;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) n = 1;
        if (n > 1) {
            const char32_t cp = CodePoint(utf8.substr(i, n));
            if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) n = 1;
        }
        if (!f(utf8.substr(i, n))) return;
        i += n;
    }
}

}  // namespace

std::string ToCp936Form(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    EachChar(utf8, [&](std::string_view ch) {
        std::string bytes = Cp936Char(ch);
        // What a GBK page's form sends for a character its code page lacks.
        out += bytes.empty() ? "&#" + std::to_string(static_cast<unsigned long>(CodePoint(ch))) + ";" : bytes;
        return true;
    });
    return out;
}

std::string CutToCp936Bytes(std::string_view utf8, std::size_t maxBytes) {
    std::size_t used = 0, kept = 0;
    EachChar(utf8, [&](std::string_view ch) {
        // A character 936 lacks stands for one byte, the "?" the system's own conversion puts in its place.
        const std::size_t b = std::max<std::size_t>(1, Cp936Char(ch).size());
        if (used + b > maxBytes) return false;
        used += b;
        kept += ch.size();
        return true;
    });
    return std::string(utf8.substr(0, kept));
}

}  // namespace mj::platform
