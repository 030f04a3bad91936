#include "update/Update.h"

#include <optional>

#include "forms/Definitions.h"
#include "platform/Paths.h"
#include "resources/Blocks.h"
#include "state/AppState.h"
#include "update/Exit.h"
#include "update/Numbers.h"
#include "update/Phase.h"

namespace mj {
namespace {

using forms::kMain;
namespace mw = forms::main;  // MainWindow's controls

constexpr const char* kCompletion = "下载后将为最新版本";
constexpr const char* kRunNew = "运行新版本";

void SetTooltip(const std::string& text) {
    Sys().ui.SetTrayIcon(kMain, blocks::ProgramIcon(), text);
}

int g_position = 0;  // what the bar shows, 0..1000

void ShowPosition(int position) {
    g_position = position;
    Sys().ui.SetPosition(kMain, mw::kProgressBar, position);
}

void StopTimers() {
    Sys().ui.SetTimerPeriod(kMain, mw::kProgressTimer, 0);
    Sys().ui.SetTimerPeriod(kMain, mw::kLabelsTimer, 0);
}

// The file the library wrote; before its report, the save path.
std::string InstallerPath() {
    const AppState& a = App();
    return a.WrittenFile.value_or(a.SavePath.value_or(""));
}

// A download that did not complete, or an installer refused: nothing is run, the file goes, and the user may try
// again.
void ShowFailure(const std::string& reason, const std::string& headline = "下载失败",
                 const std::string& tooltip = forms::kTrayTip) {
    auto& ui = Sys().ui;
    StopTimers();
    Advance(UpdateEvent::Failed);
    ShowPosition(0);
    ui.SetText(kMain, mw::kProgressLabel, headline);
    ui.SetText(kMain, mw::kSizeLabel, reason);
    ui.SetText(kMain, mw::kSpeedLabel, "");
    ui.SetText(kMain, mw::kTimeLabel, "");
    // The program never resumes, so the library's partial file is of no use either.
    RemoveTaskFile(App().WrittenFile);
    ui.SetText(kMain, mw::kUpdateButton, "下载更新");
    ui.SetEnabled(kMain, mw::kUpdateButton, true);
    SetTooltip(tooltip);
}

}  // namespace

void RemoveTaskFile(const std::optional<std::string>& file) {
    auto& shell = Sys().shell;
    if (file)
        for (const std::string& f : {*file, *file + dl::kPartSuffix})
            if (shell.IsRegularFile(f)) shell.Remove(f);
}

void DiscardUnfinished(const std::vector<unsigned char>& resume) {
    auto& shell = Sys().shell;
    if (const std::optional<std::string> part = dl::ResumePartFile(resume); part && shell.IsRegularFile(*part))
        shell.Remove(*part);
}

std::string FailureText(int reason) {
    switch (static_cast<dl::EndReason>(reason)) {
        case dl::EndReason::CannotConnect: return "无法连接下载服务器";
        case dl::EndReason::NotFound: return "服务器上没有此文件";
        case dl::EndReason::Refused: return "服务器拒绝了下载";
        case dl::EndReason::Changed: return "文件在下载中被更改";
        case dl::EndReason::NoLength: return "无法获得文件大小";
        case dl::EndReason::LocalFile: return "无法保存下载的文件";
        case dl::EndReason::NoLibrary: return "无法加载下载组件 libcurl";
        default: return "下载未完成";
    }
}

void UpdateClick() {
    auto& ui = Sys().ui;
    auto& shell = Sys().shell;
    AppState& a = App();
    // Only a verified installer leaves the button enabled in this phase: it then offers the new version.
    if (CurrentPhase() == UpdatePhase::Ready) {
        if (RunVerifiedInstaller(InstallerPath())) ui.SetVisible(kMain, false);
        return;
    }
    const int connections = ui.ItemValue(kMain, mw::kSpeedList, ui.CurrentIndex(kMain, mw::kSpeedList)).value_or(-1);
    // Only a regular file is deleted: a folder of that name is none of ours.
    if (a.SavePath && shell.IsRegularFile(*a.SavePath)) shell.Remove(*a.SavePath);
    TaskRecord& r = *a.UpdateTask;
    FillTask(r, a.UpdateUrl, a.SavePath, connections, 999999999, OnDownloadEvent);
    a.TotalSize = 0;
    a.WrittenFile.reset();
    a.DownloadEndReason = 0;
    const bool started = dl::AddTask(a.Downloader.get(), &r.Param());
    Advance(UpdateEvent::Started);
    ui.SetEnabled(kMain, mw::kUpdateButton, false);
    if (!started) {
        // No event will ever come for a task that was never created; say so instead of waiting forever.
        ShowFailure("无法开始下载");
        return;
    }
    ui.SetText(kMain, mw::kSizeLabel, "正在连接下载服务器...");
    ui.SetTimerPeriod(kMain, mw::kLabelsTimer, 1000);
    ui.SetTimerPeriod(kMain, mw::kProgressTimer, 50);
    a.StartTick = shell.UptimeMs();
}

void FillTask(TaskRecord& r, const std::optional<std::string>& url, const std::optional<std::string>& path,
              int connections, int speedLimit, dl::EventRoutine events) {
    dl::TaskParam& p = r.Ints();
    p.Flags = dl::kFlagDownload;
    r.SetText(TaskRecord::Url, url);
    p.SpeedLimit = speedLimit;
    p.StopWait = 1000;
    p.Connections = connections;
    r.SetText(TaskRecord::LocalPath, path);
    p.ConnectTimeout = 5000;
    p.SendTimeout = 5001;
    p.ReceiveTimeout = 10000;
    p.BlockSize = 20480;
    p.EventCallback = events;
    p.LogCallback = OnDownloadLog;
    r.SetText(TaskRecord::UserName, "");
    r.SetText(TaskRecord::Password, "");
}

void ReportTask(std::intptr_t event, std::intptr_t arg3, std::intptr_t arg4, std::atomic<std::int64_t>& size,
                std::optional<std::string> AppState::*file, void (*ended)(std::int64_t)) {
    // Runs on the task's thread: only the size is written here, everything else goes to the GUI thread.
    if (event == dl::kEventTotalLength) {
        size.store(static_cast<std::int64_t>(arg3));
        std::string name = arg4 ? reinterpret_cast<const char*>(arg4) : "";
        Sys().ui.PostToGui([name = std::move(name), file] { App().*file = name; });
    } else if (event == dl::kEventTaskEnded) {
        const auto written = static_cast<std::int64_t>(arg3);
        Sys().ui.PostToGui([written, ended] { ended(written); });
    }
}

std::intptr_t OnDownloadEvent(std::intptr_t event, std::intptr_t, std::intptr_t arg3, std::intptr_t arg4,
                              std::intptr_t) {
    if (event == dl::kEventEndReason) {
        const int reason = static_cast<int>(arg3);
        Sys().ui.PostToGui([reason] { App().DownloadEndReason = reason; });
    }
    ReportTask(event, arg3, arg4, App().TotalSize, &AppState::WrittenFile, DownloadEnded);
    return 0;
}

std::intptr_t OnDownloadLog(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
    return 0;
}

void DownloadEnded(std::int64_t written) {
    AppState& a = App();
    if (a.Ending) return;  // the stop in ExitProgram: the program is ending, nothing is opened
    auto& shell = Sys().shell;
    const std::int64_t total = a.TotalSize.load();
    const std::string file = InstallerPath();
    if (total <= 0 || written != total || !a.WrittenFile || shell.FileSize(file) != total) {
        const std::string save = a.SavePath.value_or("");
        const std::string folder = save.substr(0, save.rfind(platform::kPathSeparator) + 1);
        // No file was ever made when the desktop folder is missing: say that, not a network failure.
        ShowFailure(!folder.empty() && !shell.Exists(folder) ? "桌面文件夹不存在" : FailureText(a.DownloadEndReason));
        return;
    }
    // The library has let go of the task, so its done length no longer tells; every byte is there. It runs only
    // once its signature is found valid.
    Advance(UpdateEvent::AllBytes);
    ShowPosition(1000);
    FetchSignature();
}

void InstallerVerified() {
    auto& ui = Sys().ui;
    Advance(UpdateEvent::Verified);
    if (App().AutoRunAfterDownload != 0) {
        ui.SetText(kMain, mw::kSpeedLabel, "下载已完成!");
        SetTooltip("下载已完成!");
        if (RunVerifiedInstaller(InstallerPath())) ExitProgram(false);
    } else {
        ui.SetText(kMain, mw::kUpdateButton, kRunNew);
        ui.SetEnabled(kMain, mw::kUpdateButton, true);
    }
}

void RefuseInstaller(Refusal why) {
    const std::string text = RefusalText(why);
    ShowFailure(text, "未安装", text);
}

void ProgressTick() {
    auto& ui = Sys().ui;
    AppState& a = App();
    const std::int64_t total = a.TotalSize.load();
    // Once the task is gone its done length reads 0; the bar keeps what it showed.
    if (total != 0 && a.Downloader && a.Downloader->handle.load() != 0) {
        const double pos =
            TruncDiv(static_cast<double>(dl::DoneLength(a.Downloader.get())) * 1000.0, static_cast<double>(total));
        ShowPosition(static_cast<int>(pos));
        Advance(ProgressEvent(static_cast<int>(pos)));
    }
    if (AllBytesThere()) {
        ui.SetText(kMain, mw::kProgressLabel, "");
        ui.SetText(kMain, mw::kSizeLabel, "");
        ui.SetText(kMain, mw::kSpeedLabel, kCompletion);
        ShowPosition(1000);
    }
}

void LabelsTick() {
    auto& ui = Sys().ui;
    auto& shell = Sys().shell;
    AppState& a = App();
    const std::int64_t total = a.TotalSize.load();
    if (AllBytesThere()) {
        if (shell.FileSize(InstallerPath()).value_or(-1) != total) return;
        ui.SetText(kMain, mw::kSizeLabel, FileSizeText(total));
        ui.SetText(kMain, mw::kTimeLabel, TotalTimeText(shell.UptimeMs() - a.StartTick));
        ui.SetText(kMain, mw::kProgressLabel, "已完成:100%");
        SetTooltip(ui.GetText(kMain, mw::kProgressLabel));
        StopTimers();
        return;
    }
    if (total == 0) return;
    dl::Download* d = a.Downloader.get();
    ui.SetText(kMain, mw::kProgressLabel, PercentText(g_position));
    SetTooltip(ui.GetText(kMain, mw::kProgressLabel));
    ui.SetText(kMain, mw::kSizeLabel, SizesText(dl::DoneLength(d), total));
    ui.SetText(kMain, mw::kSpeedLabel, SpeedText(dl::TaskSpeed(d)));
    const std::int64_t done = dl::DoneLength(d);
    if (const std::string left = RemainingText(total - done, dl::TotalSpeed()); !left.empty())
        ui.SetText(kMain, mw::kTimeLabel, left);
}

}  // namespace mj
