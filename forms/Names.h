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
    operator std::string() const { return name ? name : ""; }
};
struct MenuEntryName {
    const char* window = nullptr;
    const char* caption = nullptr;
    operator std::string() const { return caption ? caption : ""; }
};

inline constexpr const char* kMainWindow = "MainWindow";
inline constexpr const char* kVideoWindow = "VideoSearchWindow";
inline constexpr const char* kMovieWindow = "MovieDownloadSearchWindow";
inline constexpr const char* kNetDiskWindow = "NetDiskSearchWindow";
inline constexpr const char* kAboutWindow = "AboutWindow";
inline constexpr const char* kGuideWindow = "GuideWindow";
inline constexpr const char* kWebTvWindow = "WebTvWindow";

namespace main {
inline constexpr ControlName kSearchBox{kMainWindow, "编辑框1"};
inline constexpr ControlName kVersionBox{kMainWindow, "编辑框"};
inline constexpr ControlName kSpeedList{kMainWindow, "组合框"};
inline constexpr ControlName kProgressBar{kMainWindow, "进度条1"};
inline constexpr ControlName kProgressLabel{kMainWindow, "标签进度"};
inline constexpr ControlName kSizeLabel{kMainWindow, "标签大小"};
inline constexpr ControlName kSpeedLabel{kMainWindow, "标签速度"};
inline constexpr ControlName kTimeLabel{kMainWindow, "标签时间"};
inline constexpr ControlName kProgressTimer{kMainWindow, "时钟"};  // every 50 ms while downloading
inline constexpr ControlName kLabelsTimer{kMainWindow, "时钟1"};   // every second while downloading
inline constexpr ControlName kUpdateButton{kMainWindow, "按钮1"};
inline constexpr ControlName kExitButton{kMainWindow, "按钮2"};
inline constexpr ControlName kPortalSearchButton{kMainWindow, "按钮3"};
inline constexpr ControlName kMovieSearchButton{kMainWindow, "按钮4"};
inline constexpr ControlName kNetDiskSearchButton{kMainWindow, "按钮5"};
inline constexpr ControlName kPlayerButton{kMainWindow, "按钮6"};
inline constexpr ControlName kFalseAlarmButton{kMainWindow, "按钮7"};
inline constexpr ControlName kGuideButton{kMainWindow, "按钮8"};
inline constexpr ControlName kAboutButton{kMainWindow, "按钮9"};
inline constexpr ControlName kWebTvButton{kMainWindow, "按钮10"};
inline constexpr ControlName kVideoSearchButton{kMainWindow, "按钮11"};
inline constexpr ControlName kTypeHereLabel{kMainWindow, "标签1"};
inline constexpr ControlName kPortalLink{kMainWindow, "超级链接框1"};
inline constexpr MenuEntryName kTrayMenu{kMainWindow, "托盘菜单"};
inline constexpr MenuEntryName kShowEntry{kMainWindow, "显示"};
inline constexpr MenuEntryName kAboutEntry{kMainWindow, "关于"};
inline constexpr MenuEntryName kExitEntry{kMainWindow, "退出"};
}  // namespace main

namespace video {
inline constexpr ControlName kSearchBox{kVideoWindow, "编辑框1"};
inline constexpr ControlName kYouku{kVideoWindow, "按钮1"};
inline constexpr ControlName kTudou{kVideoWindow, "按钮2"};
inline constexpr ControlName kKu6{kVideoWindow, "按钮3"};
inline constexpr ControlName kSixRooms{kVideoWindow, "按钮4"};
inline constexpr ControlName kSina{kVideoWindow, "按钮5"};
inline constexpr ControlName kBaidu{kVideoWindow, "按钮6"};
inline constexpr ControlName kGoogle{kVideoWindow, "按钮7"};
inline constexpr ControlName kSoso{kVideoWindow, "按钮8"};
inline constexpr ControlName kSogou{kVideoWindow, "按钮9"};
inline constexpr ControlName kBing{kVideoWindow, "按钮10"};
inline constexpr ControlName kYoudao{kVideoWindow, "按钮11"};
}  // namespace video

namespace movie {
inline constexpr ControlName kSearchBox{kMovieWindow, "编辑框1"};
inline constexpr ControlName kVerycd{kMovieWindow, "按钮1"};
inline constexpr ControlName kDouban{kMovieWindow, "按钮2"};
inline constexpr ControlName kMtime{kMovieWindow, "按钮3"};
inline constexpr ControlName kGougou{kMovieWindow, "按钮4"};
}  // namespace movie

namespace netdisk {
inline constexpr ControlName kSearchBox{kNetDiskWindow, "编辑框1"};
inline constexpr ControlName kNetDiskSearch{kNetDiskWindow, "按钮1"};
inline constexpr ControlName kRayfileSearch{kNetDiskWindow, "按钮4"};
inline constexpr ControlName kSite115Search{kNetDiskWindow, "按钮5"};
inline constexpr ControlName kXunzai{kNetDiskWindow, "按钮6"};
inline constexpr ControlName kDisk800{kNetDiskWindow, "按钮7"};
inline constexpr ControlName kRayfileFilter{kNetDiskWindow, "编辑框5"};
inline constexpr ControlName kSite115Filter{kNetDiskWindow, "编辑框7"};
}  // namespace netdisk

namespace about {
inline constexpr ControlName kGreeting{kAboutWindow, "标签1"};
inline constexpr ControlName kMailLink{kAboutWindow, "超级链接框1"};
inline constexpr ControlName kPortalLink{kAboutWindow, "超级链接框2"};
inline constexpr ControlName kForumLink{kAboutWindow, "超级链接框3"};
}  // namespace about

namespace guide {
inline constexpr ControlName kPicture{kGuideWindow, "图片框1"};
}  // namespace guide

namespace webtv {
inline constexpr ControlName kBrowser{kWebTvWindow, "超文本浏览框1"};
}  // namespace webtv

// Every constant above, for the check against the definitions.
std::span<const ControlName> AllControlNames();
std::span<const MenuEntryName> AllMenuEntryNames();

}  // namespace mj::forms
