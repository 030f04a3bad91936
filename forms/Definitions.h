// The definitions of the program's windows.
#pragma once

#include <span>

#include "forms/Names.h"
#include "platform/WindowDef.h"

namespace mj::forms {

inline constexpr const char* kMain = kMainWindow;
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
