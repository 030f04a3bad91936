// The update's check of an installer, timed: the signature's verification with the digest taken in the same read,
// and the digest again before the installer is run. Prints the median of RUNS runs, in seconds.
//   mj_verifybench FILE FILE.minisig KEY.pub RUNS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engines/verify/Signature.h"

namespace {

std::string Slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const std::string sig = Slurp(argv[2]), key = Slurp(argv[3]);
    const auto reader = mj::verify::FileReader(argv[1]);
    std::vector<double> times;
    for (int i = 0; i < std::atoi(argv[4]); ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::string first;
        if (mj::verify::Verify(key, sig, reader, first) != mj::verify::Verdict::Valid) return 1;
        if (mj::verify::Digest(reader) != first) return 1;
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.4f\n", times[times.size() / 2]);
    return 0;
}
