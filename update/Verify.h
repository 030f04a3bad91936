// The installer runs only with a valid signature of the maker's key. Once every byte is there, its detached
// signature (the installer's address with ".minisig") is fetched with a task of its own and checked; the digest of
// what was verified is kept, and the file must still have it when it is run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engines/verify/Signature.h"

namespace mj {

// Why an installer is not run; each has its own text for the labels and the tray.
enum class Refusal {
    NoSignature,  // the signature file could not be fetched
    Malformed,
    WrongKey,
    BadSignature,
    BadTrustedComment,
    Unreadable,  // the installer could not be read
    Changed,     // the installer changed after it was verified
};

std::string RefusalText(Refusal why);
Refusal RefusalFor(verify::Verdict verdict);

// Starts fetching the signature of the installer the update wrote; the answer comes to SignatureEnded.
void FetchSignature();
void SignatureEnded(std::int64_t written);
// Stops the signature task at the end of the program; its file goes.
void StopSignature();

// The installer, still as it was verified, is handed to the shell; otherwise it is refused and removed. False when
// it was refused.
bool RunVerifiedInstaller(const std::string& file);

}  // namespace mj
