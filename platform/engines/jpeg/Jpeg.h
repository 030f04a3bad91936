// Decoding a JPEG held in memory with libjpeg, for either toolkit's picture box.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mj::platform::jpeg {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows of width × 3 bytes, top row first
    bool Empty() const { return width == 0; }
};

// An empty picture for anything that is not a whole, sound JPEG of a sane size.
Picture Decode(std::span<const unsigned char> bytes);

}  // namespace mj::platform::jpeg
