#include "ui/MainWindow.h"

#include "forms/Definitions.h"
#include "resources/Hosts.h"
#include "search/Search.h"
#include "state/AppState.h"
#include "update/Exit.h"
#include "update/Update.h"

namespace mj::ui {

using forms::kMain;
using forms::kTrayMenu;

void OpenModal(const platform::WindowDef& def, platform::WindowHandlers handlers) {
    Sys().ui.OpenWindow(def, std::move(handlers), true);
}

bool HideMainWindow() {
    Sys().ui.SetVisible(kMain, false);
    return false;
}

void ShowMainWindow() {
    Sys().ui.RestoreNormal(kMain);
}

void OnTrayEvent(int type) {
    if (type == platform::kTrayLeftRelease)
        ShowMainWindow();
    else if (type == platform::kTrayContext)
        Sys().ui.PopupTrayMenu(kMain, kTrayMenu);
}

platform::WindowHandlers MainWindowHandlers() {
    using search::OpenAddress;
    platform::WindowHandlers h;
    h.closeRequest = [] { return std::optional<bool>(HideMainWindow()); };
    h.trayEvent = OnTrayEvent;
    h.sessionEnding = EndForSession;
    h.clicked["按钮2"] = [] { ExitProgram(); };
    h.clicked["按钮11"] = [] {
        OpenModal(forms::VideoSearchWindow(), search::SearchWindowHandlers("VideoSearchWindow"));
    };
    h.clicked["按钮4"] = [] {
        OpenModal(forms::MovieDownloadSearchWindow(), search::SearchWindowHandlers("MovieDownloadSearchWindow"));
    };
    h.clicked["按钮5"] = [] {
        OpenModal(forms::NetDiskSearchWindow(), search::SearchWindowHandlers("NetDiskSearchWindow"));
    };
    h.clicked["按钮9"] = [] { OpenModal(forms::AboutWindow()); };
    h.clicked["按钮8"] = [] { OpenModal(forms::GuideWindow()); };
    h.clicked["按钮10"] = [] { OpenModal(forms::WebTvWindow()); };
    h.menuSelected["关于"] = [] { OpenModal(forms::AboutWindow()); };
    h.clicked["按钮7"] = [] { OpenAddress(std::string("http://") + hosts::kForum + "/thread-32202-1-1.html"); };
    h.clicked["按钮6"] = [] { OpenAddress(std::string("http://") + hosts::kPlayerVendor + "/"); };
    for (const auto& t : search::Targets())
        if (std::string(t.window) == kMain) h.clicked[t.button] = [&t] { search::SearchClick(t); };
    h.clicked["按钮1"] = UpdateClick;
    h.ticks["时钟"] = ProgressTick;
    h.ticks["时钟1"] = LabelsTick;
    h.menuSelected["显示"] = ShowMainWindow;
    h.menuSelected["退出"] = [] { ExitProgram(); };
    return h;
}

}  // namespace mj::ui
