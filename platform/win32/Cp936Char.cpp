#include <windows.h>

#include "platform/engines/text/Cp936Char.h"

namespace mj::platform {

std::string Cp936Char(std::string_view ch) {
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80) return std::string(ch);
    wchar_t wide[4];
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, ch.data(), static_cast<int>(ch.size()), wide, 4);
    if (n <= 0) return {};
    char out[8];
    BOOL replaced = FALSE;
    // No best fit: a character 936 lacks is not swapped for a look-alike.
    const int m = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide, n, out, sizeof out, nullptr, &replaced);
    if (m <= 0 || replaced) return {};
    return std::string(out, static_cast<std::size_t>(m));
}

}  // namespace mj::platform
