// The self-update: the update button, the download library's callbacks, and the two progress timers.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/AppState.h"
#include "update/Verify.h"

namespace mj {

void UpdateClick();
void ProgressTick();  // 时钟, every 50 ms
void LabelsTick();    // 时钟1, every 1000 ms

// The settings both of the update's tasks share: a download of `url` to `path` with the update's timeouts.
void FillTask(TaskRecord& r, const std::optional<std::string>& url, const std::optional<std::string>& path,
              int connections, int speedLimit, dl::EventRoutine events);
// A task's reports on its thread: its length is stored, the file it writes and its end go to the GUI thread.
void ReportTask(std::intptr_t event, std::intptr_t arg3, std::intptr_t arg4, std::atomic<std::int64_t>& size,
                std::optional<std::string> AppState::*file, void (*ended)(std::int64_t));

std::intptr_t OnDownloadEvent(std::intptr_t event, std::intptr_t arg2, std::intptr_t arg3, std::intptr_t arg4,
                              std::intptr_t arg5);
std::intptr_t OnDownloadLog(std::intptr_t connection, std::intptr_t time, std::intptr_t message, std::intptr_t level,
                            std::intptr_t task);

// The end of the task, on the GUI thread: every byte arrived, or the update failed.
void DownloadEnded(std::int64_t written);
// The installer's signature is valid: it runs, or the button offers it.
void InstallerVerified();
// The installer is not run: the labels and the tray say why, and it goes.
void RefuseInstaller(Refusal why);
// What 标签大小 says when a download failed, for the library's reason.
std::string FailureText(int reason);
// A task's file and the library's partial one beside it go (only regular files: a folder of that name is none of
// ours).
void RemoveTaskFile(const std::optional<std::string>& file);
// After a stop at the end of the program: the unfinished file the task leaves (named in its resume data) goes
// too, since nothing resumes it.
void DiscardUnfinished(const std::vector<unsigned char>& resume);

}  // namespace mj
