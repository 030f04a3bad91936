#!/usr/bin/env bash
# The real mijutong.exe under Wine, driven like a user: sourced by tools/windows-test.sh with the display, the
# Wine prefix, the recording browser and nginx ($port, its access log in $access_log, its root in $www) set up.
# Each check prints "ok" or "FAIL"; the count of failures is in gui_failures.
# A failed step is a failed check, never the end of the script (nor a status lost with its subshell), and an
# answer that did not come is an empty one; a pipeline fails when any part of it does. The caller's options
# are its own again at the end.
gui_caller_options=$(set +o)
set +eu -o pipefail
gui_failures=0
check() {  # check NAME CONDITION...
    local name=$1; shift
    if "$@"; then echo "ok   $name"; else echo "FAIL $name"; gui_failures=$((gui_failures + 1)); fi
}
exe="$root/build-windows/mijutong.exe"
local_app="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local"
# The outside hosts are reached through nginx as a proxy: the browser control through the proxy of the system's
# internet settings, the download library through http_proxy. Nothing in /etc/hosts changes, so an ordinary user
# runs these checks too.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n"ProxyEnable"=dword:00000001\n"ProxyServer"="127.0.0.1:%s"\n' \
    "$port" >"$MJ_WINE_WORK/proxy.reg"
wine regedit /S "$MJ_WINE_WORK/proxy.reg" >/dev/null 2>&1
wineserver -w

# Starts the program in the background; its exit status goes to $MJ_WINE_WORK/status.
start() {
    rm -f "$MJ_WINE_WORK/status"
    (http_proxy="http://127.0.0.1:$port" wine "$exe" >"$MJ_WINE_WORK/program.log" 2>&1
        echo $? >"$MJ_WINE_WORK/status") &
}
# Waits for a shown window whose title is exactly $1; prints its id.
window() {
    local id
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
shown() { window "$1" >/dev/null; }
gone() {
    for _ in $(seq 30); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
# The program's exit status once it ends, within $1 seconds.
status() {
    for _ in $(seq $(($1 * 10))); do
        [ -s "$MJ_WINE_WORK/status" ] && { cat "$MJ_WINE_WORK/status"; return 0; }
        sleep 0.1
    done
    echo timeout
}
# Looks at the program's windows from inside Wine (tests/windows/Inspect.cpp): mj_inspect prints what it
# answers, inspect puts its report into the log.
mj_inspect() { wine "$root/build-windows/mj_inspect.exe" "$@" 2>/dev/null | tr -d '\r'; }
inspect() {
    local out code
    out=$(mj_inspect "$@")
    code=$?
    [ -n "$out" ] && printf '     %s\n' "$out" >&2
    return $code
}
# Clicks the middle of a control of a shown window (real input, never --window).
click() {  # click WINDOW CONTROL
    local at
    at=$(mj_inspect where "$1" "$2") || return 1
    # shellcheck disable=SC2086
    xdotool mousemove --sync $at click 1
}
# Types Chinese into the focused edit box. xdotool maps each character to a spare key first; the first one
# typed can arrive before Wine has seen the new key map, so one character warms the map up and is taken back.
type_chinese() {
    xdotool type --delay 150 "${1:0:1}"
    sleep 0.5
    xdotool key BackSpace
    xdotool type --delay 150 "$1"
}
recorded_lines() { if [ -f "$MJ_RECORD_FILE" ]; then wc -l <"$MJ_RECORD_FILE"; else echo 0; fi; }
# Waits until the recording browser has more than $1 lines; prints the newest.
opened_after() {
    for _ in $(seq 50); do
        [ "$(recorded_lines)" -gt "$1" ] && { tail -n1 "$MJ_RECORD_FILE"; return 0; }
        sleep 0.1
    done
    return 1
}
# The tray icon sits at the right end of the virtual desktop's taskbar; its menu opens above it to the left,
# one 21-pixel row an item: 显示, 关于, 退出 (the last at the icon's top).
tray_menu() {  # tray_menu ITEM
    local row
    case $1 in 显示) row=691 ;; 关于) row=712 ;; 退出) row=733 ;; esac
    xdotool mousemove --sync 1012 757 click 3
    sleep 1
    xdotool mousemove --sync 975 "$row" click 1
}
# Ends what is left of the program: a check that failed must not leave it running.
finish() {
    for _ in $(seq 50); do [ -s "$MJ_WINE_WORK/status" ] && break; sleep 0.1; done
    wineserver -k 2>/dev/null || true
    sleep 0.5
}
gbk_avatar="%B0%A2%B7%B2%B4%EF"  # 阿凡达 in GBK, as it stands in a search address

# The fatal stop: the engine's folder is a file, so no engine can be written or loaded; the box shows, and once
# it is answered the program ends with -1, which the shell sees as 255.
mkdir -p "$local_app"
rm -rf "$local_app/mijutong"
: >"$local_app/mijutong"
start
box=$(window "错误") || true
check "the fatal stop shows its box" test -n "$box"
# Answered with a click on 确定. The box's window can be mapped before its button is there, or before the button
# takes a click: the click is made again while the program runs on.
ok_found=
for _ in $(seq 20); do
    ok_button=$(mj_inspect button 错误 确定)
    # shellcheck disable=SC2086
    [ -n "$ok_button" ] && ok_found=1 && xdotool mousemove --sync $ok_button click 1
    sleep 0.5
    [ -s "$MJ_WINE_WORK/status" ] && break
done
check "the fatal box's button says 确定" test -n "$ok_found"
fatal_status=$(status 20)
check "the fatal stop ends with 255 (got $fatal_status)" test "$fatal_status" = 255
if [ "$fatal_status" = timeout ]; then
    ps -eo pid,args | grep -i '\.exe' | grep -v grep | sed 's/^/     running: /'
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sed 's/^/     shown: /'
fi
finish
rm -f "$local_app/mijutong"

# A normal start: the main window with every control, the engine deployed, the quick search typed in Chinese.
# A valid DLL of another program stands at the engine's name (as a foreign or an older engine would): it is
# replaced by the program's own, not loaded into a fatal stop.
mkdir -p "$local_app/mijutong"
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$local_app/mijutong/skinengine.dll"
start
main=$(window "觅剧通软件V1.6") || true
check "the main window shows" test -n "$main"
sleep 1
check "the main window's title bar is drawn active" inspect caption MainWindow active
check "the main window has every control of its definition" \
    inspect check MainWindow "kVersionBox=版本V1.6 新版本下载完毕后软件自动保存在桌面"
check "the engine library is deployed, in the place of the foreign one" \
    cmp -s "$local_app/mijutong/skinengine.dll" "$root/build-windows/skinengine/skinengine.dll"
# The program's skin (its third, meadow) reaches the speed list and the progress bar too, not only the window.
skin_colour() { sed -n "s/^$1=//p" "$root/skins/meadow.txt"; }
face=$(mj_inspect colour MainWindow kSpeedList)
check "the speed list wears the skin's button colour ($face)" test "$face" = "$(skin_colour button)"
ground=$(mj_inspect colour MainWindow kProgressBar)
check "the progress bar wears the skin's ground ($ground)" test "$ground" = "$(skin_colour progress)"
lines=$(recorded_lines)
click MainWindow kSearchBox
type_chinese "阿凡达"
click MainWindow kPortalSearchButton
opened=$(opened_after "$lines")
check "the quick search opens the address with the typed text in GBK ($opened)" grep -q "$gbk_avatar" <<<"$opened"
# Esc on the open speed list closes the list; the window stays.
click MainWindow kSpeedList
sleep 0.5
xdotool key Escape
sleep 0.5
check "Esc on the open speed list leaves the main window shown" shown "觅剧通软件V1.6"
# A new speed chosen with the keys: the list paints its face itself then, and the skin must come back over it.
speed=$(mj_inspect text MainWindow kSpeedList)
xdotool key Down
sleep 0.5
face=$(mj_inspect colour MainWindow kSpeedList)
check "the speed list shows the next speed after Down (\"$speed\" before)" \
    test "$(mj_inspect text MainWindow kSpeedList)" != "$speed"
check "the speed list keeps the skin's button colour after a choice with the keys ($face)" \
    test "$face" = "$(skin_colour button)"
xdotool key Up
sleep 0.3
# The open list shows the row under the pointer in the skin's accent: the list paints that row itself as the
# pointer moves, and the skin must come back over it.
click MainWindow kSpeedList
sleep 0.5
xdotool mousemove_relative --sync 0 40
sleep 0.5
row=$(mj_inspect row MainWindow)
check "the open speed list shows the row under the pointer in the skin's accent ($row)" \
    test "$row" = "$(skin_colour progress.chunk)"
xdotool key Escape
sleep 0.3

# Each window the main window opens, with every control; each search window sends the typed text to one target.
open_window() {  # open_window BUTTON WINDOW CAPTION
    click MainWindow "$1"
    window "$3" >/dev/null
    check "$2 opens from the main window with every control" inspect check "$2"
    check "$2 is the foreground window" inspect front "$2"
    check "$2's title bar is drawn active" inspect caption "$2" active
}
close_window() {  # close_window WINDOW CAPTION
    xdotool key Escape
    check "Esc closes $1" gone "$2"
}
search_target() {  # search_target WINDOW BUTTON PART-OF-THE-ADDRESS
    local lines opened
    lines=$(recorded_lines)
    click "$1" kSearchBox
    type_chinese "阿凡达"
    click "$1" "$2"
    opened=$(opened_after "$lines")
    check "$1's $2 opens its address with the typed text in GBK ($opened)" \
        grep -q "${gbk_avatar}.*$3" <<<"$opened"
}
open_window kVideoSearchButton VideoSearchWindow "在线视频资源搜索功能引擎"
check "under the first search window the main window's title bar is drawn inactive" inspect caption MainWindow inactive
search_target VideoSearchWindow kBaidu "engine=baidu"
close_window VideoSearchWindow "在线视频资源搜索功能引擎"
open_window kMovieSearchButton MovieDownloadSearchWindow "电影下载资源搜索功能引擎"
search_target MovieDownloadSearchWindow kGougou "engine=gougou"
close_window MovieDownloadSearchWindow "电影下载资源搜索功能引擎"
open_window kNetDiskSearchButton NetDiskSearchWindow "网盘资源搜索功能引擎  交流论坛 bbs.mijutong.example"
search_target NetDiskSearchWindow kSite115Search "site"
close_window NetDiskSearchWindow "网盘资源搜索功能引擎  交流论坛 bbs.mijutong.example"
open_window kAboutButton AboutWindow "关于"
close_window AboutWindow "关于"
guide="软件操作图解 官方搜索  http://www.mijutong.example"
open_window kGuideButton GuideWindow "$guide"
check "the guide picture is drawn pixel for pixel from the top-left" inspect pixels GuideWindow
close_window GuideWindow "$guide"
webtv="更多绿色资源尽在－－－青禾资源 bbs.mijutong.example"
requests=$(wc -l <"$access_log")
open_window kWebTvButton WebTvWindow "$webtv"
asked_for_start_page() {
    tail -n +$((requests + 1)) "$access_log" | grep -q 'GET http://bbs.mijutong.example\(:80\)\?/faq.php?action=faq&id=101 '
}
for _ in $(seq 50); do asked_for_start_page && break; sleep 0.1; done
check "the web browser box asks the forum for its start page" asked_for_start_page
close_window WebTvWindow "$webtv"

# The tray under a modal window: its menu works, and the modal window stays in front.
open_window kVideoSearchButton VideoSearchWindow "在线视频资源搜索功能引擎"
tray_menu 关于
about=$(window "关于") || true
check "关于 from the tray opens AboutWindow under a modal window" test -n "$about"
xdotool key Escape
gone "关于" >/dev/null
sleep 0.5
check "the search window is in front again" inspect front VideoSearchWindow
# Explorer restarted: the icon comes back, and its menu works.
mj_inspect explorer-restart MainWindow >/dev/null
sleep 1
tray_menu 关于
about=$(window "关于") || true
check "after Explorer restarts the tray icon is back and its menu opens AboutWindow" test -n "$about"
xdotool key Escape
gone "关于" >/dev/null
sleep 0.5
# A click on the disabled main window's title bar, where the search window does not cover it, does not bury the
# modal window.
main_x=0 main_y=0 main_w=0 search_y=0
read -r main_x main_y main_w _ < <(mj_inspect rect MainWindow)
read -r _ search_y _ _ < <(mj_inspect rect VideoSearchWindow)
title_y=$((main_y + 10))
check "the main window's title bar shows above the search window" test "$title_y" -lt "$search_y"
xdotool mousemove --sync $((main_x + main_w / 2)) "$title_y" click 1
sleep 0.5
check "a click on the disabled main window leaves the search window in front" inspect front VideoSearchWindow
close_window VideoSearchWindow "在线视频资源搜索功能引擎"
sleep 0.5  # the main window takes the keyboard back
# Esc hides the main window to the tray; a second start brings it back and ends with 0.
xdotool key Escape
check "Esc hides the main window to the tray" gone "觅剧通软件V1.6"
timeout 30 wine "$exe" >"$MJ_WINE_WORK/second.log" 2>&1
second_status=$?
check "a second start ends with 0 (got $second_status)" test "$second_status" = 0
check "a second start shows the first's main window" shown "觅剧通软件V1.6"
check "a second start brings the first's main window to the front" inspect front MainWindow
# 退出 from the tray under a modal window ends the program with 0.
open_window kAboutButton AboutWindow "关于"
tray_menu 退出
exit_status=$(status 20)
check "退出 from the tray menu under a modal window ends with 0 (got $exit_status)" test "$exit_status" = 0
finish

# The self-update: the installer comes from the download host (nginx, through the proxy) with several
# connections, lands on the desktop byte for byte, its signature by the maker's key is checked, it is run, and the
# program ends with 0. The program here is the build that trusts the tests' key (made by minisign with the build).
# The desktop is a folder with a Chinese name and a space, as a Chinese user's may be.
mkdir -p "$www/ljxz"
installer="$www/ljxz/vorb_ins_all.exe"
cp "$root/build-windows/mj_installer.exe" "$installer"
test_key="$root/build-windows/testkey/update.key"
sign() { /usr/bin/minisign -S -s "$1" -m "$2" -x "$installer.minisig" >/dev/null 2>&1; }
chmod -R a+rX "$www"
desktop="$WINEPREFIX/drive_c/users/$(whoami)/桌面 下载"
mkdir -p "$desktop"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders]\n"Desktop"="C:\\\\users\\\\%s\\\\桌面 下载"\n' \
    "$(whoami)" | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$MJ_WINE_WORK/desktop.reg"
wine regedit /S "$MJ_WINE_WORK/desktop.reg" >/dev/null 2>&1
wineserver -w
shipped_exe=$exe
exe="$root/build-windows/mijutong_testkey.exe"
# Each refusal: the labels say why, nothing runs, no installer is left on the desktop, the program stays open.
refused() {  # refused CASE TEXT
    start
    window "觅剧通软件V1.6" >/dev/null || true
    sleep 1
    click MainWindow kUpdateButton
    local said=""
    for _ in $(seq 100); do
        said=$(mj_inspect text MainWindow kSizeLabel)
        [ "$said" = "$2" ] && break
        sleep 0.2
    done
    check "$1: the update is refused with \"$2\" (the label says \"$said\")" test "$said" = "$2"
    check "$1: the installer does not run" test ! -e "$desktop/vorb_ins_all.exe.ran"
    check "$1: no installer is left on the desktop" test ! -e "$desktop/vorb_ins_all.exe"
    check "$1: the program stays open" test ! -s "$MJ_WINE_WORK/status"
    finish
}
rm -f "$installer.minisig"
refused "no signature" "找不到签名，未安装"
keys="$MJ_WINE_WORK/other-key"
mkdir -p "$keys"
/usr/bin/minisign -G -W -f -p "$keys/other.pub" -s "$keys/other.key" >/dev/null 2>&1
sign "$keys/other.key" "$installer"
refused "another maker's key" "签名密钥不符，未安装"
sign "$test_key" "$root/build-windows/mj_inspect.exe"
refused "a signature of other bytes" "安装包签名无效，未安装"
sign "$test_key" "$installer"
chmod -R a+rX "$www"
start
window "觅剧通软件V1.6" >/dev/null || true
sleep 1
click MainWindow kUpdateButton
update_status=$(status 30)
check "the update's installer is downloaded whole" cmp -s "$installer" "$desktop/vorb_ins_all.exe"
for _ in $(seq 50); do [ -e "$desktop/vorb_ins_all.exe.ran" ] && break; sleep 0.1; done
check "the signed installer runs" test -e "$desktop/vorb_ins_all.exe.ran"
check "the program ends with 0 after the update (got $update_status)" test "$update_status" = 0
check "no signature file is left on the desktop" test ! -e "$desktop/vorb_ins_all.exe.minisig"
finish
exe=$shipped_exe

# The end of the user's session (Wine's own log-off) ends the program with 0, a modal window open or not.
start
window "觅剧通软件V1.6" >/dev/null || true
open_window kVideoSearchButton VideoSearchWindow "在线视频资源搜索功能引擎"
wine wineboot --end-session >/dev/null 2>&1
session_status=$(status 20)
check "the end of the session ends the program with 0 (got $session_status)" test "$session_status" = 0
finish

# At 144 DPI (150 %, Wine's display setting): the program is DPI-aware, so its windows grow with the DPI, every
# control stands at its place scaled, its text in fonts scaled with it, and nothing is cut by a window's edge (the
# taller title bar is outside the design's client area).
set_dpi() {
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n\n[HKEY_CURRENT_CONFIG\\Software\\Fonts]\n"LogPixels"=dword:%08x\n' \
        "$1" "$1" >"$MJ_WINE_WORK/dpi.reg"
    wine regedit /S "$MJ_WINE_WORK/dpi.reg" >/dev/null 2>&1
    wineserver -k 2>/dev/null || true  # read when the server starts
    wineserver -w
}
set_dpi 144
start
window "觅剧通软件V1.6" >/dev/null || true
dpi=$(mj_inspect dpi MainWindow)
check "the main window is shown at 144 DPI (got $dpi)" test "$dpi" = 144
check "at 144 DPI MainWindow has every control at its scaled place, none cut" inspect check MainWindow \
    "kVersionBox=版本V1.6 新版本下载完毕后软件自动保存在桌面"
open_window kNetDiskSearchButton NetDiskSearchWindow "网盘资源搜索功能引擎  交流论坛 bbs.mijutong.example"
finish
set_dpi 96
eval "$gui_caller_options"
