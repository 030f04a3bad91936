// Signatures made by minisign itself, at test time, with keys of the test's own: the verifier accepts what the
// maker signed, in both of the format's forms, and refuses each kind of forgery for its own reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/engines/verify/Signature.h"
#include "support/TestServer.h"

namespace mj::test {
namespace {

using verify::Verdict;

// Reads the whole file as bytes; when the file cannot be opened, nothing is inserted and the
// result is an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream out;
    out << f.rdbuf();
    return out.str();
}

// Replaces any earlier contents; the temporary stream is closed at the end of the statement, so
// the file is complete before the next line reads or signs it.
void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Input and output go to /dev/null so minisign can neither wait on a prompt nor clutter the test
// log; the result is system()'s status, 0 when the command succeeded.
int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
}

class Signatures : public ::testing::Test {
protected:
    // Runs once for the whole suite: two password-less (-W) key pairs, one that signs and one
    // whose signatures must be refused, plus a 300000-byte installer that every test signs or
    // reads.
    static void SetUpTestSuite() {
        dir_ = new std::string(MakeTempFolder("mj-verify"));
        for (const char* who : {"maker", "other"})
            ASSERT_EQ(
                Shell("/usr/bin/minisign -G -W -p " + *dir_ + "/" + who + ".pub -s " + *dir_ + "/" + who + ".key"), 0);
        std::string bytes;
        // A repeating byte pattern, so a copy and the original are byte-for-byte equal.
        for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 251);
        Spill(*dir_ + "/setup.exe", bytes);
    }
    // Removes the folder with every key, copy and .minisig the tests made in it.
    static void TearDownTestSuite() {
        Shell("rm -rf " + *dir_);
        delete dir_;
    }
    static std::string Path(const std::string& name) { return *dir_ + "/" + name; }
    // Signs a copy of the installer; returns the signature file's text.
    static std::string Sign(const std::string& file, const std::string& key, bool legacy) {
        // -l asks for the legacy form, which signs the bytes themselves rather than their hash. -t
        // sets the trusted comment checked below, and -x names the .minisig written next to the
        // file.
        EXPECT_EQ(Shell("/usr/bin/minisign -S " + std::string(legacy ? "-l " : "") + "-s " + Path(key + ".key") +
                        " -t 'mijutong 1.7' -m " + Path(file) + " -x " + Path(file + ".minisig")),
                  0);
        return Slurp(Path(file + ".minisig"));
    }
    // A pointer, because it is set in SetUpTestSuite and is shared by every test.
    static std::string* dir_;
};
std::string* Signatures::dir_ = nullptr;

TEST_F(Signatures, TheMakersSignatureVerifiesInBothForms) {
    const std::string key = Slurp(Path("maker.pub"));
    for (const bool legacy : {false, true}) {
        const std::string sig = Sign("setup.exe", "maker", legacy);
        EXPECT_EQ(verify::Verify(key, sig, verify::FileReader(Path("setup.exe"))), Verdict::Valid)
            << "legacy " << legacy;
        // The key's base64 line alone serves as well as the key file.
        const std::string line = key.substr(key.find('\n') + 1);
        EXPECT_EQ(verify::Verify(line, sig, verify::FileReader(Path("setup.exe"))), Verdict::Valid);
        ASSERT_TRUE(verify::ParseSignature(sig));
        // The default form is prehashed, so legacy false must parse as prehashed true.
        EXPECT_EQ(verify::ParseSignature(sig)->prehashed, !legacy);
        EXPECT_EQ(verify::ParseSignature(sig)->trustedComment, "mijutong 1.7");
    }
}

TEST_F(Signatures, EachForgeryIsRefusedForItsReason) {
    const std::string key = Slurp(Path("maker.pub"));
    const std::string good = Sign("setup.exe", "maker", false);
    const std::string other = Sign("setup.exe", "other", false);
    std::string changedComment = good;
    // 12 is the length of "mijutong 1.7"; only the trusted comment changes, so the signature over
    // it no longer holds.
    changedComment.replace(changedComment.find("mijutong 1.7"), 12, "mijutong 9.9");
    std::string flippedSignature = good;
    const std::size_t line2 = flippedSignature.find('\n') + 1;
    // Character 20 of the signature file's second line is made 'A', or 'B' if it already was 'A',
    // so it always differs. The text still parses, so the verdict is BadSignature, not Malformed.
    flippedSignature[line2 + 20] = flippedSignature[line2 + 20] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        std::string signature;
        Verdict want;
    } rows[] = {
        {"another key's signature", other, Verdict::WrongKey},
        {"an altered trusted comment", changedComment, Verdict::BadTrustedComment},
        {"a signature with one character changed", flippedSignature, Verdict::BadSignature},
        {"an empty file", "", Verdict::Malformed},
        {"an HTML error page", "<html><body>404 Not Found</body></html>\n", Verdict::Malformed},
        {"a signature cut short", good.substr(0, good.size() / 2), Verdict::Malformed},
        {"the public key instead", key, Verdict::Malformed},
    };
    for (const auto& r : rows)
        EXPECT_EQ(verify::Verify(key, r.signature, verify::FileReader(Path("setup.exe"))), r.want) << r.what;

    // The installer changed after it was signed, in either form.
    for (const bool legacy : {false, true}) {
        // The signature is made over an exact copy; one byte is then appended, so the file differs
        // from what was signed.
        Spill(Path("changed.exe"), Slurp(Path("setup.exe")));
        const std::string sig = Sign("changed.exe", "maker", legacy);
        Spill(Path("changed.exe"), Slurp(Path("setup.exe")) + "x");
        EXPECT_EQ(verify::Verify(key, sig, verify::FileReader(Path("changed.exe"))), Verdict::BadSignature)
            << "legacy " << legacy;
    }
    // A file that cannot be read gets its own verdict, not BadSignature.
    EXPECT_EQ(verify::Verify(key, good, verify::FileReader(Path("missing.exe"))), Verdict::Unreadable);
    // A key that does not parse is Malformed, like a signature that does not parse.
    EXPECT_EQ(verify::Verify("not a key", good, verify::FileReader(Path("setup.exe"))), Verdict::Malformed);
}

TEST_F(Signatures, TheDigestTellsAChangeAfterVerification) {
    const std::string before = verify::Digest(verify::FileReader(Path("setup.exe")));
    ASSERT_EQ(before.size(), 32u);
    EXPECT_EQ(verify::Digest(verify::FileReader(Path("setup.exe"))), before);
    Spill(Path("copy.exe"), Slurp(Path("setup.exe")));
    EXPECT_EQ(verify::Digest(verify::FileReader(Path("copy.exe"))), before);
    Spill(Path("copy.exe"), Slurp(Path("setup.exe")) + "!");
    EXPECT_NE(verify::Digest(verify::FileReader(Path("copy.exe"))), before);
    // A file that cannot be read gives an empty digest, not one of 32 bytes.
    EXPECT_EQ(verify::Digest(verify::FileReader(Path("missing.exe"))), "");
    // The check's own read gives the same digest, and none when the file is not the signed one.
    const std::string key = Slurp(Path("maker.pub"));
    const std::string good = Sign("setup.exe", "maker", false);
    // Starts with a non-empty value, to show that Verify overwrites it both when it accepts and
    // when it refuses.
    std::string taken = "stale";
    EXPECT_EQ(verify::Verify(key, good, verify::FileReader(Path("setup.exe")), taken), Verdict::Valid);
    EXPECT_EQ(taken, before);
    // copy.exe ends with the extra "!", so the check fails and the digest it hands back is empty.
    EXPECT_EQ(verify::Verify(key, good, verify::FileReader(Path("copy.exe")), taken), Verdict::BadSignature);
    EXPECT_EQ(taken, "");
}

}  // namespace
}  // namespace mj::test
