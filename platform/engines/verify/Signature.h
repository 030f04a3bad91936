// Detached signatures in the minisign format (Ed25519; the legacy form signs the file itself, the pre-hashed
// form its BLAKE2b-512 hash), with the trusted comment under a global signature. The update runs an installer
// only when its signature verifies against the maker's public key built into the program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mj::verify {

struct PublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;
    std::array<std::uint8_t, 64> globalSignature{};
};

enum class Verdict {
    Valid,
    Malformed,          // not a signature file in this format
    WrongKey,           // made with another key
    BadSignature,       // the file is not what was signed
    BadTrustedComment,  // the trusted comment was altered
    Unreadable,         // the file could not be read
};

// A public key: its base64 line, or a whole key file (the comment line is passed over).
std::optional<PublicKey> ParsePublicKey(std::string_view text);
std::optional<Signature> ParseSignature(std::string_view text);

// Feeds a file's bytes to the sink in pieces; false when it cannot be read. The caller's reader knows the system's
// paths.
using Sink = std::function<void(const unsigned char*, std::size_t)>;
using Reader = std::function<bool(const Sink&)>;
// A reader of a file by a narrow path (the C library's).
Reader FileReader(const std::string& path);

// Reads the file once, as the signature's form asks.
Verdict Verify(const PublicKey& key, const Signature& sig, const Reader& read);
// The whole check: key and signature texts, then the file.
Verdict Verify(std::string_view publicKey, std::string_view signatureText, const Reader& read);
// The same, with the digest of the very bytes that were verified (as Digest gives it) taken in the same read;
// `digest` is empty unless the verdict is Valid.
Verdict Verify(std::string_view publicKey, std::string_view signatureText, const Reader& read, std::string& digest);

// A digest of the file's bytes (BLAKE2b-256), to tell whether it changed after it was verified; empty when it
// cannot be read.
std::string Digest(const Reader& read);

}  // namespace mj::verify
