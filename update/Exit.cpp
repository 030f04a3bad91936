#include "update/Exit.h"

#include <vector>

#include "forms/Definitions.h"
#include "state/AppState.h"
#include "update/Phase.h"
#include "update/Update.h"

namespace mj {
namespace {

using forms::kMain;

bool DownloadRunning() {
    return CurrentPhase() == UpdatePhase::Downloading;
}

void StopDownload() {
    AppState& a = App();
    a.Ending = true;  // the task's closing report must not run anything now
    std::vector<unsigned char> resume;
    if (a.Downloader && dl::StopTask(a.Downloader.get(), resume, 2)) DiscardUnfinished(resume);
}

// The installer's signature may be on its way while the program ends: nothing is checked or run after this.
void StopChecking() {
    if (CurrentPhase() == UpdatePhase::Done) StopSignature();
}

}  // namespace

void ExitProgram(bool askWhileDownloading) {
    auto& ui = Sys().ui;
    if (askWhileDownloading && DownloadRunning()) {
        ui.SetVisible(kMain, false);
        if (ui.MessageBox("任务下载中...是否强行结束当前下载?", "提示:", platform::kMbOkCancel) != platform::kAnswerOk)
            return;
        StopDownload();
    }
    StopChecking();
    ui.RemoveTrayIcon(kMain);
    Sys().process.EndProgram(0);
}

void EndForSession() {
    Sys().ui.RemoveTrayIcon(kMain);
    if (DownloadRunning()) StopDownload();
    StopChecking();
    Sys().process.EndProgram(0);
}

}  // namespace mj
