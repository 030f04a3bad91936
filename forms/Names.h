// The controls and menu entries that handlers name, as typed constants: each carries its window, and a test
// checks every one (and every handler's key) against that window's definition. Code names controls only
// through these.
#pragma once

#include <span>
#include <string>

namespace mj::forms {

// A control of one window, or an entry of its menu: its window's name and its own, as the definition gives them.
struct ControlName {
    const char* window = nullptr;
    const char* name = nullptr;
    const char* code = nullptr;  // the constant's own name: scripts name controls by it, as code does
    operator std::string() const { return name ? name : ""; }
};
struct MenuEntryName {
    const char* window = nullptr;
    const char* caption = nullptr;
    operator std::string() const { return caption ? caption : ""; }
};

#define MJ_CONTROL(constant, window, name)  \
    inline constexpr ControlName constant { \
        window, name, #constant             \
    }

inline constexpr const char* kMainWindow = "MainWindow";
inline constexpr const char* kVideoWindow = "VideoSearchWindow";
inline constexpr const char* kMovieWindow = "MovieDownloadSearchWindow";
inline constexpr const char* kNetDiskWindow = "NetDiskSearchWindow";
inline constexpr const char* kAboutWindow = "AboutWindow";
inline constexpr const char* kGuideWindow = "GuideWindow";
inline constexpr const char* kWebTvWindow = "WebTvWindow";

namespace main {
MJ_CONTROL(kSearchBox, kMainWindow, "编辑框1");
MJ_CONTROL(kVersionBox, kMainWindow, "编辑框");
MJ_CONTROL(kSpeedList, kMainWindow, "组合框");
MJ_CONTROL(kProgressBar, kMainWindow, "进度条1");
MJ_CONTROL(kProgressLabel, kMainWindow, "标签进度");
MJ_CONTROL(kSizeLabel, kMainWindow, "标签大小");
MJ_CONTROL(kSpeedLabel, kMainWindow, "标签速度");
MJ_CONTROL(kTimeLabel, kMainWindow, "标签时间");
MJ_CONTROL(kProgressTimer, kMainWindow, "时钟");  // every 50 ms while downloading
MJ_CONTROL(kLabelsTimer, kMainWindow, "时钟1");   // every second while downloading
MJ_CONTROL(kUpdateButton, kMainWindow, "按钮1");
MJ_CONTROL(kExitButton, kMainWindow, "按钮2");
MJ_CONTROL(kPortalSearchButton, kMainWindow, "按钮3");
MJ_CONTROL(kMovieSearchButton, kMainWindow, "按钮4");
MJ_CONTROL(kNetDiskSearchButton, kMainWindow, "按钮5");
MJ_CONTROL(kPlayerButton, kMainWindow, "按钮6");
MJ_CONTROL(kFalseAlarmButton, kMainWindow, "按钮7");
MJ_CONTROL(kGuideButton, kMainWindow, "按钮8");
MJ_CONTROL(kAboutButton, kMainWindow, "按钮9");
MJ_CONTROL(kWebTvButton, kMainWindow, "按钮10");
MJ_CONTROL(kVideoSearchButton, kMainWindow, "按钮11");
MJ_CONTROL(kTypeHereLabel, kMainWindow, "标签1");
MJ_CONTROL(kHintGroup, kMainWindow, "分组框1");
MJ_CONTROL(kPortalLink, kMainWindow, "超级链接框1");
inline constexpr MenuEntryName kTrayMenu{kMainWindow, "托盘菜单"};
inline constexpr MenuEntryName kShowEntry{kMainWindow, "显示"};
inline constexpr MenuEntryName kAboutEntry{kMainWindow, "关于"};
inline constexpr MenuEntryName kExitEntry{kMainWindow, "退出"};
}  // namespace main

namespace video {
MJ_CONTROL(kSearchBox, kVideoWindow, "编辑框1");
MJ_CONTROL(kYouku, kVideoWindow, "按钮1");
MJ_CONTROL(kTudou, kVideoWindow, "按钮2");
MJ_CONTROL(kKu6, kVideoWindow, "按钮3");
MJ_CONTROL(kSixRooms, kVideoWindow, "按钮4");
MJ_CONTROL(kSina, kVideoWindow, "按钮5");
MJ_CONTROL(kBaidu, kVideoWindow, "按钮6");
MJ_CONTROL(kGoogle, kVideoWindow, "按钮7");
MJ_CONTROL(kSoso, kVideoWindow, "按钮8");
MJ_CONTROL(kSogou, kVideoWindow, "按钮9");
MJ_CONTROL(kBing, kVideoWindow, "按钮10");
MJ_CONTROL(kYoudao, kVideoWindow, "按钮11");
}  // namespace video

namespace movie {
MJ_CONTROL(kSearchBox, kMovieWindow, "编辑框1");
MJ_CONTROL(kVerycd, kMovieWindow, "按钮1");
MJ_CONTROL(kDouban, kMovieWindow, "按钮2");
MJ_CONTROL(kMtime, kMovieWindow, "按钮3");
MJ_CONTROL(kGougou, kMovieWindow, "按钮4");
}  // namespace movie

namespace netdisk {
MJ_CONTROL(kSearchBox, kNetDiskWindow, "编辑框1");
MJ_CONTROL(kNetDiskSearch, kNetDiskWindow, "按钮1");
MJ_CONTROL(kRayfileSearch, kNetDiskWindow, "按钮4");
MJ_CONTROL(kSite115Search, kNetDiskWindow, "按钮5");
MJ_CONTROL(kXunzai, kNetDiskWindow, "按钮6");
MJ_CONTROL(kDisk800, kNetDiskWindow, "按钮7");
MJ_CONTROL(kRayfileFilter, kNetDiskWindow, "编辑框5");
MJ_CONTROL(kSite115Filter, kNetDiskWindow, "编辑框7");
}  // namespace netdisk

namespace about {
MJ_CONTROL(kGreeting, kAboutWindow, "标签1");
MJ_CONTROL(kMailLink, kAboutWindow, "超级链接框1");
MJ_CONTROL(kPortalLink, kAboutWindow, "超级链接框2");
MJ_CONTROL(kForumLink, kAboutWindow, "超级链接框3");
}  // namespace about

namespace guide {
MJ_CONTROL(kPicture, kGuideWindow, "图片框1");
}  // namespace guide

namespace webtv {
MJ_CONTROL(kBrowser, kWebTvWindow, "超文本浏览框1");
}  // namespace webtv

#undef MJ_CONTROL

// Every constant above, for the check against the definitions.
std::span<const ControlName> AllControlNames();
std::span<const MenuEntryName> AllMenuEntryNames();

}  // namespace mj::forms
