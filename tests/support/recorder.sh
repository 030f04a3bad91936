#!/bin/sh
# A browser that only writes down what it was asked to open, one argument a line; with MJ_RECORD_FDS set it also
# writes there the descriptors it was started with (leaving out the one the shell reads this script through),
# a socket marked as such.
printf '%s\n' "$@" >> "${MJ_RECORD_FILE:?}"
if [ -n "${MJ_RECORD_FDS:-}" ]; then
    # Listed by a child, so that no descriptor of the listing itself (a glob's folder, a pipe) is counted.
    self=$(readlink -f "$0")
    list="$MJ_RECORD_FDS.$$"
    (exec ls -l "/proc/$$/fd") > "$list"
    fds=""
    while read -r _ _ _ _ _ _ _ _ fd _ target; do
        [ -n "$fd" ] || continue
        [ "$target" = "$self" ] && continue
        case $target in
            socket:*) fds="$fds $fd:socket" ;;
            *) fds="$fds $fd" ;;
        esac
    done < "$list"
    rm -f "$list"
    echo "fds:$fds" >> "$MJ_RECORD_FDS"
fi
