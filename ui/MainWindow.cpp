/*
 * Builds the table of handlers that MainWindow's buttons, menu entries, timers, tray icon and
 * session end are wired to. Closing the window only hides it; the tray's left release or its show
 * entry restores it. The buttons open the other windows modal, open web addresses, or start the
 * update, whose progress the two timers drive.
 */
#include "ui/MainWindow.h"

#include "forms/Definitions.h"
#include "resources/Hosts.h"
#include "search/Search.h"
#include "state/AppState.h"
#include "update/Exit.h"
#include "update/Update.h"

namespace mj::ui {

using forms::kMain;
namespace mw = forms::main;  // MainWindow's controls
using mw::kTrayMenu;

// The true opens each window modal over MainWindow, through the toolkit that Sys().ui holds.
void OpenModal(const platform::WindowDef& def, platform::WindowHandlers handlers) {
    Sys().ui.OpenWindow(def, std::move(handlers), true);
}

// Hides instead of ending the program; closeRequest hands back this false as its answer.
bool HideMainWindow() {
    Sys().ui.SetVisible(kMain, false);
    return false;
}

void ShowMainWindow() {
    Sys().ui.RestoreNormal(kMain);
}

// Any other tray event type is ignored.
void OnTrayEvent(int type) {
    if (type == platform::kTrayLeftRelease)
        ShowMainWindow();
    else if (type == platform::kTrayContext)
        Sys().ui.PopupTrayMenu(kMain, mw::kTrayMenu);
}

platform::WindowHandlers MainWindowHandlers() {
    using search::OpenAddress;
    platform::WindowHandlers h;
    h.closeRequest = [] { return std::optional<bool>(HideMainWindow()); };
    h.trayEvent = OnTrayEvent;
    // A session end never asks about a running download, unlike the exit button and menu entry.
    h.sessionEnding = EndForSession;
    // Wrapped in a lambda because the handler takes no arguments; ExitProgram then uses its
    // default, which asks first while a download runs.
    h.clicked[mw::kExitButton] = [] { ExitProgram(); };
    h.clicked[mw::kVideoSearchButton] = [] {
        OpenModal(forms::VideoSearchWindow(), search::SearchWindowHandlers("VideoSearchWindow"));
    };
    h.clicked[mw::kMovieSearchButton] = [] {
        OpenModal(forms::MovieDownloadSearchWindow(), search::SearchWindowHandlers("MovieDownloadSearchWindow"));
    };
    h.clicked[mw::kNetDiskSearchButton] = [] {
        OpenModal(forms::NetDiskSearchWindow(), search::SearchWindowHandlers("NetDiskSearchWindow"));
    };
    h.clicked[mw::kAboutButton] = [] { OpenModal(forms::AboutWindow()); };
    h.clicked[mw::kGuideButton] = [] { OpenModal(forms::GuideWindow()); };
    h.clicked[mw::kWebTvButton] = [] { OpenModal(forms::WebTvWindow()); };
    h.menuSelected[mw::kAboutEntry] = [] { OpenModal(forms::AboutWindow()); };
    h.clicked[mw::kFalseAlarmButton] = [] {
        OpenAddress(std::string("http://") + hosts::kForum + "/thread-32202-1-1.html");
    };
    h.clicked[mw::kPlayerButton] = [] { OpenAddress(std::string("http://") + hosts::kPlayerVendor + "/"); };
    // Only the search targets whose window is MainWindow get a handler here; each lambda keeps a
    // reference to its entry, so the entries Targets() returns must outlive the handler table.
    for (const auto& t : search::Targets())
        if (std::string(t.window) == kMain) h.clicked[t.button] = [&t] { search::SearchClick(t); };
    h.clicked[mw::kUpdateButton] = UpdateClick;
    h.ticks[mw::kProgressTimer] = ProgressTick;
    h.ticks[mw::kLabelsTimer] = LabelsTick;
    h.menuSelected[mw::kShowEntry] = ShowMainWindow;
    h.menuSelected[mw::kExitEntry] = [] { ExitProgram(); };
    return h;
}

}  // namespace mj::ui
