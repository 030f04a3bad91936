#!/usr/bin/env bash
# Builds 觅剧通 for Windows and its installer, and starts the program under Wine in Xvfb: saves a screenshot of
# the screen with the main window, prints where it and the installer went, and ends the program.
#   tools/windows.sh [--screenshots]   the second form takes the README's screenshots of the Windows build:
#                                      the desktop, the main window and the windows it opens, each cut to its frame
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shots=${1:-}
tools/deps.sh --for tools/windows.sh run windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target mijutong mj_setup $([ "$shots" = --screenshots ] && echo mj_inspect)
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)" --target mj_grab
. tools/xvfb-session.sh
. tools/wine-session.sh
MJ_NO_WM=1 mj_start_display
trap 'mj_wine_stop; mj_stop_display' EXIT
mj_wine_start
shot="$root/build-windows/screenshot-main.png"
# Wine's output goes to a file, never into a reader that is waited on.
wine "$root/build-windows/mijutong.exe" >"$MJ_WINE_WORK/mijutong.log" 2>&1 &
pid=$!
if ! mj_wait_window "觅剧通软件V1.6" >/dev/null; then
    cat "$MJ_WINE_WORK/mijutong.log" >&2
    echo "the main window did not appear" >&2
    exit 1
fi
sleep 2
build/mj_grab "$shot"
if [ "$shots" = --screenshots ]; then
    out="$root/docs/screenshots"
    inspect() { wine "$root/build-windows/mj_inspect.exe" "$@" 2>/dev/null | tr -d '\r'; }
    cp "$shot" "$out/windows-desktop.png"
    # shellcheck disable=SC2046
    build/mj_grab "$out/windows-main.png" $(inspect rect MainWindow)
    for each in kVideoSearchButton:VideoSearchWindow:video-search kNetDiskSearchButton:NetDiskSearchWindow:netdisk-search \
        kAboutButton:AboutWindow:about kGuideButton:GuideWindow:guide; do
        IFS=: read -r button window name <<<"$each"
        # shellcheck disable=SC2046
        xdotool mousemove --sync $(inspect where MainWindow "$button") click 1
        sleep 1.5
        # shellcheck disable=SC2046
        build/mj_grab "$out/windows-$name.png" $(inspect rect "$window")
        xdotool key Escape
        sleep 1
    done
    shot="$out/windows-*.png"
fi
kill -TERM "$pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
echo "installer: $root/build-windows/mijutong-1.6-setup.exe"
echo "screenshot: $shot"
