#include "update/Verify.h"

#include <optional>
#include <vector>

#include "resources/UpdateKey.h"
#include "state/AppState.h"
#include "update/Update.h"

namespace mj {
namespace {

constexpr const char* kSignatureSuffix = ".minisig";
// A minisign signature is a few hundred bytes: anything far larger is not one.
constexpr std::size_t kSignatureLimit = 64 * 1024;

verify::Reader ReaderOf(const std::string& file) {
    return [file](const verify::Sink& sink) { return Sys().shell.ReadEach(file, sink); };
}

// The signature's text, or nullopt when it cannot be read or is far too large to be one.
std::optional<std::string> ReadSignature(const std::string& file) {
    std::string text;
    bool tooLarge = false;
    const bool read = Sys().shell.ReadEach(file, [&](const unsigned char* p, std::size_t n) {
        if (text.size() + n > kSignatureLimit) tooLarge = true;
        if (!tooLarge) text.append(reinterpret_cast<const char*>(p), n);
    });
    if (!read) return std::nullopt;
    if (tooLarge) return std::string();  // parsed as what it is: no signature
    return text;
}

std::intptr_t OnSignatureEvent(std::intptr_t event, std::intptr_t, std::intptr_t arg3, std::intptr_t arg4,
                               std::intptr_t) {
    ReportTask(event, arg3, arg4, App().SignatureSize, &AppState::SignatureFile, SignatureEnded);
    return 0;
}

}  // namespace

std::string RefusalText(Refusal why) {
    switch (why) {
        case Refusal::NoSignature: return "找不到签名，未安装";
        case Refusal::Malformed: return "签名格式无效，未安装";
        case Refusal::WrongKey: return "签名密钥不符，未安装";
        case Refusal::BadSignature: return "安装包签名无效，未安装";
        case Refusal::BadTrustedComment: return "签名注释已改动，未安装";
        case Refusal::Unreadable: return "无法读取安装包，未安装";
        case Refusal::Changed: return "验证后被改动，未安装";
    }
    return "安装包签名无效，未安装";
}

Refusal RefusalFor(verify::Verdict verdict) {
    switch (verdict) {
        case verify::Verdict::Malformed: return Refusal::Malformed;
        case verify::Verdict::WrongKey: return Refusal::WrongKey;
        case verify::Verdict::Unreadable: return Refusal::Unreadable;
        case verify::Verdict::BadTrustedComment: return Refusal::BadTrustedComment;
        case verify::Verdict::BadSignature:
        case verify::Verdict::Valid: break;
    }
    return Refusal::BadSignature;
}

void FetchSignature() {
    AppState& a = App();
    auto& shell = Sys().shell;
    const std::string installer = a.WrittenFile.value_or("");
    a.VerifiedDigest.clear();
    a.SignatureSize = 0;
    a.SignatureFile = installer + kSignatureSuffix;
    // Whatever lies at that name is not this signature (only a regular file goes, as for the installer).
    if (shell.IsRegularFile(*a.SignatureFile)) shell.Remove(*a.SignatureFile);
    FillTask(*a.SignatureTask, a.UpdateUrl.value_or("") + kSignatureSuffix, a.SignatureFile, 1, 0, OnSignatureEvent);
    if (installer.empty() || !dl::AddTask(a.SignatureDownloader.get(), &a.SignatureTask->Param()))
        RefuseInstaller(Refusal::NoSignature);
}

void SignatureEnded(std::int64_t written) {
    AppState& a = App();
    if (a.Ending) return;
    const std::int64_t size = a.SignatureSize.load();
    std::optional<std::string> text;
    if (size > 0 && written == size && a.SignatureFile) text = ReadSignature(*a.SignatureFile);
    RemoveTaskFile(a.SignatureFile);
    if (!text) {
        RefuseInstaller(Refusal::NoSignature);
        return;
    }
    const std::string installer = a.WrittenFile.value_or("");
    // One read of the installer both verifies it and gives the digest it must still have when it is run.
    const verify::Verdict verdict =
        verify::Verify(blocks::UpdatePublicKey(), *text, ReaderOf(installer), a.VerifiedDigest);
    if (verdict != verify::Verdict::Valid) {
        RefuseInstaller(RefusalFor(verdict));
        return;
    }
    InstallerVerified();
}

void StopSignature() {
    AppState& a = App();
    a.Ending = true;
    std::vector<unsigned char> resume;
    if (a.SignatureDownloader) dl::StopTask(a.SignatureDownloader.get(), resume, 2);
    RemoveTaskFile(a.SignatureFile);
}

bool RunVerifiedInstaller(const std::string& file) {
    const std::string& verified = App().VerifiedDigest;
    if (verified.empty() || verify::Digest(ReaderOf(file)) != verified) {
        RefuseInstaller(Refusal::Changed);
        return false;
    }
    Sys().shell.Open(file);
    return true;
}

}  // namespace mj
