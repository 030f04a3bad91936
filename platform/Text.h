// Conversions to the byte forms the outside world counts in.
#pragma once

#include <string>
#include <string_view>

namespace mj::platform {

// UTF-8 to code page 936 (GBK) bytes as a GBK page's form sends them: a character the code page lacks becomes
// its numeric character reference "&#N;".
std::string ToCp936Form(std::string_view utf8);

// The longest prefix of utf8 whose code page 936 form has at most maxBytes bytes; never cuts a character.
std::string CutToCp936Bytes(std::string_view utf8, std::size_t maxBytes);

}  // namespace mj::platform
