#!/usr/bin/env bash
# Builds 觅剧通 and starts it. Without a display it runs under Xvfb (with a tray), saves a screenshot of
# the screen with the main window, prints where it went, and ends the program cleanly.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8  # the same on every machine, whatever locale (or none) the session has
tools/deps.sh --for tools/run.sh run
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)" --target mijutong mj_grab mj_webview
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/mijutong
fi
. tools/xvfb-session.sh
mj_start_display
shot="$PWD/build/screenshot-main.png"
build/mijutong &
pid=$!
# Ends the program on every way out of this script; it must not be left to die with the X server.
trap 'kill -TERM "$pid" 2>/dev/null || true; mj_stop_display' EXIT
if ! mj_wait_window_of "$pid" >/dev/null; then
    echo "the main window did not appear" >&2
    exit 1
fi
sleep 1
build/mj_grab "$shot"
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
trap mj_stop_display EXIT
echo "mijutong ended with status $rc"
echo "screenshot: $shot"
exit "$rc"
