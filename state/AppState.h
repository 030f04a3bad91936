// The process-wide values and the settings record that owns its texts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/engines/download/Download.h"

namespace mj {

// The task's settings with every text owned here; the record's pointers follow the owned strings.
class TaskRecord {
public:
    enum TextField {
        Url,
        LocalPath,
        UserName,
        Password,
        UploadOption,
        BinaryExtensions,
        ProxyServer,
        Referer,
        kTextFields
    };

    TaskRecord();
    TaskRecord(const TaskRecord&) = delete;
    TaskRecord& operator=(const TaskRecord&) = delete;

    // nullopt stores an absent text.
    void SetText(TextField f, std::optional<std::string> text);
    const dl::TaskParam& Param() const { return param_; }
    dl::TaskParam& Ints() { return param_; }  // integer and routine fields only; texts go through SetText

private:
    dl::TaskParam param_{};
    std::array<std::optional<std::string>, kTextFields> texts_;
};

struct AppState {
    std::unique_ptr<dl::Download> Downloader;
    std::unique_ptr<TaskRecord> UpdateTask;
    std::optional<std::string> UpdateUrl;
    std::optional<std::string> SavePath;
    std::atomic<std::int64_t> TotalSize{0};
    std::int64_t StartTick = 0;
    std::int32_t AutoRunAfterDownload = 0;

    // The file the library actually wrote (event 3), and whether the program is ending.
    std::optional<std::string> WrittenFile;
    bool Ending = false;
    // Why the library ended the task short (its event 19), 0 when it did not say.
    int DownloadEndReason = 0;

    // The installer's signature: its own task, the file that task wrote, and the digest of the installer as it
    // was verified (empty until then).
    std::unique_ptr<dl::Download> SignatureDownloader;
    std::unique_ptr<TaskRecord> SignatureTask;
    std::atomic<std::int64_t> SignatureSize{0};
    std::optional<std::string> SignatureFile;
    std::string VerifiedDigest;
};

AppState& App();
platform::Platform& Sys();
void BindPlatform(platform::Platform* p);

void InitApplication();
void ReleaseApplication();
void StoreTaskDefaults(TaskRecord& r);

}  // namespace mj
