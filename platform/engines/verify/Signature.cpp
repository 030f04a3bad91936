/*
 * Parses minisign public keys and detached signatures, and checks a file against them with
 * libsodium's Ed25519 and BLAKE2b. The text form of Verify parses both texts; the structured form
 * then compares key IDs, streams the file once through a caller-supplied Reader, verifies the file
 * signature, and last the global signature over the trusted comment. The digest form wraps the
 * Reader so the same single pass also feeds a BLAKE2b-256 Digester, and Digest runs that digester
 * alone. Ready initialises libsodium once before any verification or digest.
 */
#include "platform/engines/verify/Signature.h"

#include <sodium.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace mj::verify {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The legacy form signs the whole file, which must then be held in memory: larger files are refused.
constexpr std::size_t kLegacyLimit = std::size_t{256} << 20;
constexpr std::string_view kTrusted = "trusted comment: ";

// The output is sized to the text length, which is enough because base64 decodes to fewer bytes
// than it has characters.
std::optional<std::vector<std::uint8_t>> Base64(std::string_view text) {
    std::vector<std::uint8_t> out(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

// The text's lines without their ends ("\n" or "\r\n").
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool Ready() {
    // A thread-safe static runs sodium_init once; if it fails, every later call reports not ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Reader FileReader(const std::string& path) {
    // Each call reopens the file and streams it in 64 KiB chunks; a short read ends the loop,
    // giving true at end of file and false on a read error or when the file cannot be opened.
    return [path](const Sink& chunk) {
        std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
        if (!f) return false;
        std::vector<unsigned char> buffer(1 << 16);
        for (;;) {
            const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
            if (n > 0) chunk(buffer.data(), n);
            if (n < buffer.size()) return !std::ferror(f.get());
        }
    };
}

std::optional<PublicKey> ParsePublicKey(std::string_view text) {
    for (std::string_view line : Lines(text)) {
        // Blank lines and untrusted-comment lines are skipped; the first other line decides, and
        // it must decode to 42 bytes: "Ed", an 8-byte key ID, then the 32-byte key.
        if (line.empty() || line.substr(0, kUntrusted.size()) == kUntrusted) continue;
        const auto bytes = Base64(line);
        if (!bytes || bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
        PublicKey key;
        std::copy(bytes->begin() + 2, bytes->begin() + 10, key.keyId.begin());
        std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
        return key;
    }
    return std::nullopt;
}

std::optional<Signature> ParseSignature(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.size() < 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
        lines[2].substr(0, kTrusted.size()) != kTrusted)
        return std::nullopt;
    const auto sig = Base64(lines[1]);
    const auto global = Base64(lines[3]);
    // The signature line decodes to 74 bytes (a 2-byte tag, an 8-byte key ID, a 64-byte
    // signature); the global line decodes to a bare 64-byte signature.
    if (!sig || sig->size() != 2 + 8 + 64 || !global || global->size() != 64) return std::nullopt;
    Signature s;
    // "Ed" marks the form signed over the raw file, "ED" the form signed over its BLAKE2b-512
    // hash.
    if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
        s.prehashed = false;
    else if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
        s.prehashed = true;
    else
        return std::nullopt;
    std::copy(sig->begin() + 2, sig->begin() + 10, s.keyId.begin());
    std::copy(sig->begin() + 10, sig->end(), s.signature.begin());
    s.trustedComment = std::string(lines[2].substr(kTrusted.size()));
    std::copy(global->begin(), global->end(), s.globalSignature.begin());
    return s;
}

Verdict Verify(const PublicKey& key, const Signature& sig, const Reader& read) {
    if (!Ready()) return Verdict::Unreadable;
    // Checked before anything is read, so a key mismatch never touches the file.
    if (key.keyId != sig.keyId) return Verdict::WrongKey;
    bool good = false;
    if (sig.prehashed) {
        crypto_generichash_state state;
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        if (!read([&](const unsigned char* p, std::size_t n) { crypto_generichash_update(&state, p, n); }))
            return Verdict::Unreadable;
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash_final(&state, hash.data(), hash.size());
        good = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data()) == 0;
    } else {
        std::vector<std::uint8_t> whole;
        bool tooLarge = false;
        if (!read([&](const unsigned char* p, std::size_t n) {
                // Once over the limit, later chunks are dropped but the reader still runs to its
                // end; the verdict is then Unreadable.
                if (whole.size() + n > kLegacyLimit) tooLarge = true;
                if (!tooLarge) whole.insert(whole.end(), p, p + n);
            }) ||
            tooLarge)
            return Verdict::Unreadable;
        good = crypto_sign_verify_detached(sig.signature.data(), whole.data(), whole.size(), key.key.data()) == 0;
    }
    if (!good) return Verdict::BadSignature;
    // The global signature covers the 64 signature bytes followed by the trusted comment without
    // its prefix, so a change to either fails here.
    std::vector<std::uint8_t> signedComment(sig.signature.begin(), sig.signature.end());
    signedComment.insert(signedComment.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    if (crypto_sign_verify_detached(sig.globalSignature.data(), signedComment.data(), signedComment.size(),
                                    key.key.data()) != 0)
        return Verdict::BadTrustedComment;
    return Verdict::Valid;
}

Verdict Verify(std::string_view publicKey, std::string_view signatureText, const Reader& read) {
    const auto key = ParsePublicKey(publicKey);
    const auto sig = ParseSignature(signatureText);
    // If either text fails to parse the result is Malformed, and the file is not read.
    if (!key || !sig) return Verdict::Malformed;
    return Verify(*key, *sig, read);
}

namespace {

// BLAKE2b-256 of the bytes added, in order.
class Digester {
public:
    // crypto_generichash_BYTES is 32, which gives the 256-bit digest; Value finalises the state.
    Digester() { crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES); }
    void Add(const unsigned char* p, std::size_t n) { crypto_generichash_update(&state_, p, n); }
    std::string Value() {
        std::string digest(crypto_generichash_BYTES, '\0');
        crypto_generichash_final(&state_, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
        return digest;
    }

private:
    crypto_generichash_state state_;
};

}  // namespace

Verdict Verify(std::string_view publicKey, std::string_view signatureText, const Reader& read, std::string& digest) {
    digest.clear();
    if (!Ready()) return Verdict::Unreadable;
    Digester d;
    // Each chunk goes to the digest and then to the verifier, so both see the same bytes in one
    // pass; on WrongKey or Malformed nothing is read.
    const Verdict v = Verify(publicKey, signatureText, [&](const Sink& sink) {
        return read([&](const unsigned char* p, std::size_t n) {
            d.Add(p, n);
            sink(p, n);
        });
    });
    // The digest is 32 raw bytes, not hex, and is kept only for a Valid verdict.
    if (v == Verdict::Valid) digest = d.Value();
    return v;
}

std::string Digest(const Reader& read) {
    if (!Ready()) return {};
    Digester d;
    // A readable file, even an empty one, yields 32 bytes, so an empty result means only that
    // reading failed.
    if (!read([&](const unsigned char* p, std::size_t n) { d.Add(p, n); })) return {};
    return d.Value();
}

}  // namespace mj::verify
