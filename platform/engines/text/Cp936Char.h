// One whole character in code page 936, converted the way the platform's own conversion does it.
#pragma once

#include <string>
#include <string_view>

namespace mj::platform {

// The 936 bytes of one whole UTF-8 character; empty when 936 cannot carry it.
std::string Cp936Char(std::string_view ch);

}  // namespace mj::platform
