#!/usr/bin/env bash
# Start-up benchmark of the Windows build under Wine in Xvfb: time from exec until the main window is shown and
# the peak resident memory, for mijutong.exe and a bare Win32 peer (bench/bare-win32.cpp: a window of the same
# size with the same kind of Chinese captions and a tray icon), alternating in the same Wine, whose server is
# kept running so that neither pays for starting it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-7}
tools/deps.sh --for bench/startup-windows.sh run windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target mijutong mj_bare_win32 >/dev/null
. tools/xvfb-session.sh
. tools/wine-session.sh
MJ_NO_WM=1 mj_start_display
trap 'mj_wine_stop; mj_stop_display' EXIT
mj_wine_start
wineserver -p
# A desktop that is already up, as on Windows, where the shell always runs: a resident window keeps Wine's desktop
# process alive between the starts, so that neither program pays for starting it.
wine notepad >/dev/null 2>&1 &
mj_wait_window "(Notepad|记事本)" >/dev/null || true
now_ms() { date +%s%3N; }
local_app="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local"

# Starts the program, waits for its shown window with the title, prints "ms peak_kb".
measure() {
    local title=$1 exe=$2 t0 t1 pid
    rm -rf "$local_app/mijutong"  # a first start each time: the skin engine is deployed anew
    t0=$(now_ms)
    wine "$exe" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do sleep 0.005; done
    t1=$(now_ms)
    sleep 0.5
    echo "$((t1 - t0)) $(awk '$1 == "VmHWM:" {print $2}' "/proc/$pid/status")"
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    # The next start must not find this one's window still shown.
    while xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do sleep 0.05; done
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One start of each first, unmeasured: Wine's own first-use work is no one's.
measure "觅剧通软件V1.6" "$root/build-windows/mijutong.exe" >/dev/null
measure "bare-peer" "$root/build-windows/mj_bare_win32.exe" >/dev/null
declare -a ours_ms ours_kb peer_ms peer_kb
for _ in $(seq "$runs"); do
    read -r ms kb < <(measure "觅剧通软件V1.6" "$root/build-windows/mijutong.exe"); ours_ms+=("$ms"); ours_kb+=("$kb")
    read -r ms kb < <(measure "bare-peer" "$root/build-windows/mj_bare_win32.exe"); peer_ms+=("$ms"); peer_kb+=("$kb")
done
# Each pair ran back to back: the median of the pairs' ratios is the steadier figure on a noisy machine.
pair_ratio=$(for i in "${!ours_ms[@]}"; do awk -v a="${ours_ms[$i]}" -v b="${peer_ms[$i]}" 'BEGIN {printf "%.3f\n", a/b}'; done | median)
om=$(printf '%s\n' "${ours_ms[@]}" | median); ok=$(printf '%s\n' "${ours_kb[@]}" | median)
pm=$(printf '%s\n' "${peer_ms[@]}" | median); pk=$(printf '%s\n' "${peer_kb[@]}" | median)
printf 'start-up under Wine (median of %d)   time to window   peak RSS\n' "$runs"
printf '  mijutong.exe                     %6d ms        %7d KiB\n' "$om" "$ok"
printf '  bare Win32 window, same content  %6d ms        %7d KiB\n' "$pm" "$pk"
awk -v a="$om" -v b="$pm" -v c="$ok" -v d="$pk" 'BEGIN {printf "  ratio                            %6.2f           %7.2f   (target 1.30)\n", a/b, c/d}'
printf '  median of the ratios in each pair %6.2f\n' "$pair_ratio"
printf '  all times (ms): mijutong %s; peer %s\n' "${ours_ms[*]}" "${peer_ms[*]}"
