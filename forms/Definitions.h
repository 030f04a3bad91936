// The definitions of the program's windows.
#pragma once

#include <span>

#include "platform/WindowDef.h"

namespace mj::forms {

inline constexpr const char* kMain = "MainWindow";
inline constexpr const char* kTrayMenu = "托盘菜单";
inline constexpr const char* kTrayTip = "觅剧搜软件V1.6";

const platform::WindowDef& MainWindow();
const platform::WindowDef& VideoSearchWindow();
const platform::WindowDef& MovieDownloadSearchWindow();
const platform::WindowDef& NetDiskSearchWindow();
const platform::WindowDef& AboutWindow();
const platform::WindowDef& GuideWindow();
const platform::WindowDef& WebTvWindow();

// Every definition, for checks that hold for all windows.
std::span<const platform::WindowDef* const> AllWindows();

}  // namespace mj::forms
