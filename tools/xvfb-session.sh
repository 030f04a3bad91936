#!/usr/bin/env bash
# Sourced by the scripts that need a display: starts Xvfb with a small window manager that has a tray,
# and stops both on exit.
mj_start_display() {
    export XDG_RUNTIME_DIR
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/mijutong-xdg.XXXXXX")
    chmod 700 "$XDG_RUNTIME_DIR"
    # The server picks a free number itself and tells it: a number merely unused in this /tmp may still be
    # taken by a server beside it (the abstract socket is shared across folders).
    local said="$XDG_RUNTIME_DIR/display" log="$XDG_RUNTIME_DIR/xvfb.log" n=
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$said" >"$log" 2>&1 &
    MJ_XVFB=$!
    for _ in $(seq 100); do
        n=$(head -n1 "$said" 2>/dev/null || true)
        [[ "$n" =~ ^[0-9]+$ ]] && break
        n=
        kill -0 "$MJ_XVFB" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$n" ]; then
        echo "Xvfb did not start:" >&2
        cat "$log" >&2
        return 1
    fi
    export DISPLAY=":$n"
    # Wine's virtual desktop is a window manager of its own; under a second one the X focus is lost whenever
    # one of Wine's windows goes, and keys go nowhere. Those scripts set MJ_NO_WM.
    if [ -z "${MJ_NO_WM:-}" ]; then
        jwm -f "$(dirname "${BASH_SOURCE[0]}")/jwmrc" >/dev/null 2>&1 &
        MJ_WM=$!
        sleep 0.5
    fi
    trap mj_stop_display EXIT
}
mj_stop_display() {
    local p
    for p in ${MJ_WM:-} ${MJ_XVFB:-}; do
        { kill "$p" && wait "$p"; } 2>/dev/null || true
    done
    MJ_WM= MJ_XVFB=
    rm -rf "${XDG_RUNTIME_DIR:-/nonexistent}"
}
# Waits until a window of the process $1 is mapped; prints its id.
mj_wait_window_of() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1) && [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# Waits until a window whose title contains $1 is mapped; prints its id.
mj_wait_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
