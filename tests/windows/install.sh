# The installer's round trip under Wine, sourced by tools/windows-test.sh after tests/windows/gui.sh (its helpers
# and counters): a silent install per user, a start from the installed place, the uninstall entry, and a silent
# uninstall while the program runs, which ends it and leaves nothing of it behind.
setup="$root/build-windows/mijutong-1.6-setup.exe"
user_dir="$WINEPREFIX/drive_c/users/$(whoami)"
installed="$local_app/Programs/mijutong"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/觅剧通.lnk"
uninstall_key='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\mijutong'
emulation_key='HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION'
# A registry key's values as text (regedit writes UTF-16). No waiting for the wineserver here: the program may run.
reg_text() {
    wine regedit /E "C:\\users\\$(whoami)\\reg.reg" "$1" >/dev/null 2>&1
    iconv -f UTF-16 -t UTF-8 "$user_dir/reg.reg" 2>/dev/null | tr -d '\r'
    rm -f "$user_dir/reg.reg"
}
rm -rf "$local_app/mijutong"
timeout 60 wine "$setup" /S >/dev/null 2>&1
setup_status=$?
wineserver -w
check "the silent install ends with 0 (got $setup_status)" test "$setup_status" = 0
check "the program is installed per user under %LOCALAPPDATA%\\Programs" test -f "$installed/mijutong.exe"
check "the installed program is the one built" cmp -s "$installed/mijutong.exe" "$root/build-windows/mijutong.exe"
check "the uninstaller is installed beside it" test -f "$installed/uninstall.exe"
check "the Start menu has its shortcut" test -f "$shortcut"
entry=$(reg_text "$uninstall_key")
for want in '"DisplayName"="觅剧通"' '"DisplayVersion"="1.6"' '"Publisher"="觅剧通"' '"DisplayIcon"=' \
    '"EstimatedSize"=dword:' '"QuietUninstallString"=' '"UninstallString"='; do
    check "the uninstall entry has $want" grep -qF "$want" <<<"$entry"
done
# Started from the installed place; opening the web-TV window names the program for the browser control's
# document mode.
exe="$installed/mijutong.exe"
start
check "the installed program starts" shown "觅剧通软件V1.6"
open_window kWebTvButton WebTvWindow "$webtv"
emulation=$(reg_text "$emulation_key")
check "the browser control renders in IE 11's mode for the program" \
    grep -qF '"mijutong.exe"=dword:00002af9' <<<"$emulation"
check "the engine library was deployed" test -f "$local_app/mijutong/skinengine.dll"
# The uninstaller copies itself away and returns at once; it asks the running program to end first.
timeout 60 wine "$installed/uninstall.exe" /S >/dev/null 2>&1
for _ in $(seq 150); do [ -e "$installed" ] || break; sleep 0.2; done
uninstalled_status=$(status 10)
check "the uninstaller ends the running program with 0 (got $uninstalled_status)" test "$uninstalled_status" = 0
check "the program's folder is gone" test ! -e "$installed"
check "the shortcut is gone" test ! -e "$shortcut"
check "the uninstall entry is gone" test -z "$(reg_text "$uninstall_key")"
check "the engine folder is gone" test ! -e "$local_app/mijutong"
lacks() { ! grep -q "$1" <<<"$2"; }
check "the browser emulation value is gone" lacks mijutong "$(reg_text "$emulation_key")"
check "no skin file is left in the temporary folder" lacks . "$(ls "$user_dir/AppData/Local/Temp/"*.skn 2>/dev/null)"
finish
exe=$shipped_exe
