#!/usr/bin/env bash
# The real mijutong.exe under Wine, driven like a user: sourced by tools/windows-test.sh with the display, the
# Wine prefix and the recording browser set up. Each check prints "ok" or "FAIL"; the count of failures is in
# gui_failures.
gui_failures=0
check() {  # check NAME CONDITION...
    local name=$1; shift
    if "$@"; then echo "ok   $name"; else echo "FAIL $name"; gui_failures=$((gui_failures + 1)); fi
}
exe="$root/build-windows/mijutong.exe"
local_app="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local"

# Starts the program in the background; its exit status goes to $MJ_WINE_WORK/status.
start() {
    rm -f "$MJ_WINE_WORK/status"
    (wine "$exe" >"$MJ_WINE_WORK/program.log" 2>&1; echo $? >"$MJ_WINE_WORK/status") &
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
gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# The program's exit status once it ends, within $1 seconds.
status() {
    for _ in $(seq $(($1 * 10))); do
        [ -s "$MJ_WINE_WORK/status" ] && { cat "$MJ_WINE_WORK/status"; return 0; }
        sleep 0.1
    done
    echo timeout
}
# Clicks at a point of MainWindow's client area (real input, never --window). The window stands where the
# centring formula puts a 374×335 window on the 1024×768 desktop; Wine's frame and title bar put its client
# area 3 and 24 pixels further in. (xdotool's own geometry of Wine's child windows is off in a virtual desktop.)
click_main() {  # click_main X Y
    xdotool mousemove --sync $(((1024 - 374) / 2 + 3 + $1)) $(((768 - 335) / 2 + 24 + $2)) click 1
}
# Ends what is left of the program: a check that failed must not leave it running.
finish() {
    for _ in $(seq 50); do [ -s "$MJ_WINE_WORK/status" ] && break; sleep 0.1; done
    wineserver -k 2>/dev/null || true
    sleep 0.5
}

# The fatal stop: the engine's folder is a file, so no engine can be written or loaded, and the box shows.
mkdir -p "$local_app"
rm -rf "$local_app/mijutong"
: >"$local_app/mijutong"
start
box=$(window "错误") || true
check "the fatal stop shows its box" test -n "$box"
finish
rm -f "$local_app/mijutong"

# A normal start: the engine deployed, the main window, a search typed in Chinese, Esc, and 退出 from the tray.
start
main=$(window "觅剧通软件V1.6") || true
check "the main window shows" test -n "$main"
sleep 1
check "the engine library is deployed" test -s "$local_app/mijutong/skinengine.dll"
# The quick search: the edit box 编辑框1 at (72, 8, 192, 24), its button 按钮3 at (272, 8, 88, 24).
click_main 168 20
# xdotool maps each Chinese character to a spare key first; the first one typed can arrive before Wine has seen
# the new key map, so one character warms the map up and is taken back.
xdotool type --delay 150 "阿"
sleep 0.5
xdotool key BackSpace
xdotool type --delay 150 "阿凡达"
click_main 316 20
for _ in $(seq 50); do [ -s "$MJ_RECORD_FILE" ] && break; sleep 0.1; done
check "the quick search opens the address with the typed text in GBK ($(cat "$MJ_RECORD_FILE" 2>/dev/null))" \
    grep -q "%B0%A2%B7%B2%B4%EF" "$MJ_RECORD_FILE"
# Esc hides the main window to the tray.
xdotool key Escape
sleep 1
check "Esc hides the main window to the tray" gone "觅剧通软件V1.6"
# The tray icon sits at the right end of the virtual desktop's taskbar; its menu opens above it to the left,
# 退出 last, one 21-pixel row above the menu's bottom edge at the icon's top.
xdotool mousemove --sync 1012 757 click 3
sleep 1
xdotool mousemove --sync 975 733 click 1
exit_status=$(status 20)
check "退出 from the tray menu ends with 0 (got $exit_status)" test "$exit_status" = 0
finish
