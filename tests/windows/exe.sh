#!/usr/bin/env bash
# What Explorer and the loader read from a shipped executable, checked with binutils:
#   tests/windows/exe.sh EXE TRIPLET     (TRIPLET: x86_64-w64-mingw32 or i686-w64-mingw32)
# it imports only system DLLs; it says Windows 7 (6.1) in its subsystem and OS version fields; it is stripped; its
# first icon resource is the program's icon; its manifest asks for common controls 6, per-monitor DPI awareness
# (v2), asInvoker, and names Windows 7 to 11; its version resource carries the Chinese names and 1.6.
set -uo pipefail
exe=$1 triplet=$2
failures=0
check() {
    local name=$1; shift
    if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
head=$("$triplet-objdump" -p "$exe")
imports=$(sed -n 's/^\tDLL Name: //p' <<<"$head" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
system="advapi32.dll bcrypt.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll ws2_32.dll uxtheme.dll"
foreign=""
for dll in $imports; do [[ " $system " == *" $dll "* ]] || foreign+=" $dll"; done
check "$(basename "$exe") imports only system DLLs ($imports)" test -z "$foreign"
for field in MajorOSystemVersion MajorSubsystemVersion; do
    check "$field is 6" grep -qP "^$field\t+6$" <<<"$head"
done
for field in MinorOSystemVersion MinorSubsystemVersion; do
    check "$field is 1" grep -qP "^$field\t+1$" <<<"$head"
done
check "it is stripped (no symbols, no debug sections)" \
    sh -c "! '$triplet-objdump' -h '$exe' | grep -q '\.debug' && '$triplet-objdump' -t '$exe' | grep -q 'no symbols'"
rc=$("$triplet-windres" -i "$exe" -O rc 2>/dev/null)
first_icon=$(grep -oP '^\d+(?= 14 /\* RT_GROUP_ICON)' <<<"$rc" | sort -n | head -n1)
check "the first icon resource is number 1 (got ${first_icon:-none})" test "${first_icon:-}" = 1
manifest=$(python3 - "$exe" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
start = data.find(b'<?xml')
end = data.find(b'</assembly>', start)
print(data[start:end + 11].decode('utf-8') if start >= 0 and end > 0 else '')
PY
)
for want in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' 'PerMonitorV2' 'level="asInvoker"' \
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
    check "the manifest has $want" grep -qF "$want" <<<"$manifest"
done
version=$(python3 - "$exe" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read().decode('utf-16-le', 'replace') + open(sys.argv[1], 'rb').read()[1:].decode('utf-16-le', 'replace')
for key in ('ProductName', 'FileDescription', 'ProductVersion', 'FileVersion'):
    at = data.find(key)
    print(key + '=' + (data[at + len(key):].lstrip('\0').split('\0')[0] if at >= 0 else ''))
PY
)
check "its product name is 觅剧通" grep -qx 'ProductName=觅剧通' <<<"$version"
check "its file description is Chinese" grep -q '^FileDescription=觅剧通' <<<"$version"
check "its product version is 1.6" grep -qx 'ProductVersion=1.6' <<<"$version"
check "its file version is 1.6.0.0" grep -qx 'FileVersion=1.6.0.0' <<<"$version"
exit $((failures > 0))
