#!/usr/bin/env bash
# Sourced by the scripts that run the Windows build: a fresh Wine prefix under a Chinese locale (so that the
# ANSI code page is 936 and message boxes say 确定/取消), Wine's fonts loaded, Chinese faces mapped to the CJK
# font, no crash dialog, and the programs in a virtual desktop of 1024×768. Needs a display (xvfb-session.sh).
mj_wine_start() {
    MJ_WINE_WORK=$(mktemp -d "${TMPDIR:-/tmp}/mj-wine.XXXXXX")
    export HOME="$MJ_WINE_WORK/home" WINEPREFIX="$MJ_WINE_WORK/prefix" WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    mkdir -p "$HOME" "$MJ_WINE_WORK/locale"
    localedef -i zh_CN -f UTF-8 "$MJ_WINE_WORK/locale/zh_CN.UTF-8" 2>/dev/null || true
    # LC_ALL too: a caller's LC_ALL (tools/test.sh sets C.UTF-8) would win over LANG and leave Wine in English.
    # This shell itself cannot load a locale from LOCPATH (only its children see it), and would say so.
    export LOCPATH="$MJ_WINE_WORK/locale"
    { export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8; } 2>/dev/null
    wine wineboot -i >"$MJ_WINE_WORK/wineboot.log" 2>&1
    wineserver -w
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    local face reg="$MJ_WINE_WORK/setup.reg"
    {
        printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n\n'
        printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\n"Debugger"=""\n\n'
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"Desktop"="shell"\n\n'
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"shell"="1024x768"\n\n'
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\n'
        # Song faces: AR PL UMing, whose metrics at 12 px match 宋体's (12.6 px high, 6 px half-width; Noto
        # Serif CJK is 17.2 px high); the sans faces keep Noto Sans CJK.
        for face in SimSun NSimSun 宋体 新宋体; do
            printf '"%s"="AR PL UMing CN"\n' "$face"
        done
        for face in SimHei "Microsoft YaHei" 黑体 微软雅黑; do
            printf '"%s"="Noto Sans CJK SC"\n' "$face"
        done
        # The title bars, menus and message boxes in 宋体 at 9 pt, as a Chinese Windows shows them (Wine's own faces
        # have no Han characters).
        local logfont
        logfont=$(python3 -c 'import struct; print(",".join("%02x" % b for b in struct.pack("<5l8B", -12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0) + "宋体".encode("utf-16-le").ljust(64, b"\0")))')
        printf '\n[HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics]\n'
        for metric in CaptionFont SmCaptionFont MenuFont MessageFont StatusFont IconFont; do
            printf '"%s"=hex:%s\n' "$metric" "$logfont"
        done
    } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
    wine regedit /S "$reg" >/dev/null 2>&1
    wineserver -w
}
mj_wine_stop() {
    [ -n "${MJ_WINE_WORK:-}" ] || return 0
    wineserver -k 2>/dev/null || true
    # The server's socket folder lives apart from the prefix, named by the prefix's device and inode.
    local server
    if [ -d "$WINEPREFIX" ]; then
        server=$(stat -c '%d %i' "$WINEPREFIX" | { read -r d i; printf 'server-%x-%x' "$d" "$i"; })
        rm -rf "/tmp/.wine-$(id -u)/$server"
        rmdir "/tmp/.wine-$(id -u)" 2>/dev/null || true
    fi
    rm -rf "$MJ_WINE_WORK"
    MJ_WINE_WORK=
}
