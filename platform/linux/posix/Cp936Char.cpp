/*
 * Converts one UTF-8 character to its code page 936 bytes with iconv, passing ASCII straight
 * through and giving an empty string when the converter cannot take the input whole. Each thread
 * opens its own converter on first use, since an iconv descriptor carries conversion state.
 */
#include <iconv.h>

#include "platform/engines/text/Cp936Char.h"

namespace mj::platform {
namespace {

// glibc's "CP936" is Windows' own table; one converter per thread, opened once.
class Converter {
public:
    Converter() : cd_(iconv_open("CP936", "UTF-8")) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Char(std::string_view ch) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return {};
        char buf[8];
        char* src = const_cast<char*>(ch.data());
        std::size_t srcLeft = ch.size();
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        // Resets the conversion state so an earlier failed call cannot affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Leftover input, such as output too long for the 8-byte buffer, also yields an empty
        // string.
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0) return {};
        return std::string(buf, static_cast<std::size_t>(dst - buf));
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string Cp936Char(std::string_view ch) {
    // A single ASCII byte is unchanged in code page 936, so iconv is skipped.
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80) return std::string(ch);
    thread_local Converter c;
    return c.Char(ch);
}

}  // namespace mj::platform
