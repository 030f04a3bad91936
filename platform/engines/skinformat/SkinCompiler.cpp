// Builds a ".skn" file from a skin's readable source: mj_skinc source.txt out.skn [password]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/engines/skinformat/SkinFormat.h"

// Exits with 2 on a usage error, 1 when Compile rejects the source, and 0 after writing.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s source.txt out.skn [password]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // A source that cannot be opened reads as empty text, which Compile rejects for its missing
    // colours.
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // Without a third argument the password is empty, so the password flag stays clear.
    const auto bytes = mj::skin::Compile(source, argc > 3 ? argv[3] : "", 0, error);
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return 0;
}
