#!/usr/bin/env bash
# Builds the Debian package build-package/mijutong_1.6_amd64.deb. With --check it then checks it (as root, on
# this machine): lintian, its contents, the .desktop file and the AppStream data, an install with apt-get, a
# start of /usr/bin/mijutong under Xvfb that shows the main window and ends with status 0, and a purge that
# leaves nothing of it behind.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8
tools/deps.sh --for "tools/package.sh $*" run test
out=build-package
# Debian's own hardening: fortified functions, stack protector, read-only relocations bound at start.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DMJ_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$out" -j"$(nproc)" --target mijutong mj_webview mj_docs
# The libraries' dependencies, as Debian's own packaging finds them.
scan=$(mktemp -d) here=$PWD
mkdir "$scan/debian" && : >"$scan/debian/control"
MJ_SHLIBS_DEPENDS=$(cd "$scan" && dpkg-shlibdeps -O "$here/$out/mijutong" "$here/$out/libmj_webview.so" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
rm -rf "$scan"
[ -n "$MJ_SHLIBS_DEPENDS" ] || { echo "dpkg-shlibdeps found no libraries" >&2; exit 1; }
export MJ_SHLIBS_DEPENDS
(cd "$out" && cpack -G DEB >/dev/null)
deb="$out/mijutong_1.6_amd64.deb"
[ -f "$deb" ] || { echo "no package was made" >&2; exit 1; }
echo "package: $PWD/$deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb" Depends
[ "${1:-}" = --check ] || exit 0
[ "$(id -u)" -eq 0 ] || { echo "the package check installs the package: run it as root" >&2; exit 1; }

fail() { echo "package check: $*" >&2; exit 1; }
# Anything lintian says, down to its pedantic notes, fails the check. Run once, its words shown (less its note
# that it runs as root).
lint=$(lintian --pedantic --info --fail-on error,warning,info,pedantic "$deb" 2>&1) || {
    printf '%s\n' "$lint" | grep -v '^running with root privileges is not recommended!$' >&2
    fail "lintian has remarks on the package"
}
printf '%s\n' "$lint" | grep -v '^running with root privileges is not recommended!$' || true
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's#^\./#/#')
for f in /usr/bin/mijutong /usr/lib/mijutong/libmj_webview.so /usr/share/applications/mijutong.desktop \
    /usr/share/man/man1/mijutong.1.gz /usr/share/doc/mijutong/changelog.gz \
    /usr/share/metainfo/example.mijutong.Mijutong.metainfo.xml /usr/share/doc/mijutong/copyright \
    /usr/share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/mijutong.png; do
    grep -qx "$f" <<<"$contents" || fail "$f is not in the package"
done
tmp=$(mktemp -d)
dpkg-deb -x "$deb" "$tmp"
desktop-file-validate "$tmp/usr/share/applications/mijutong.desktop"
appstreamcli validate --no-net "$tmp/usr/share/metainfo/example.mijutong.Mijutong.metainfo.xml" >/dev/null
file_out=$(objdump -h "$tmp/usr/bin/mijutong" | grep -c debug_info || true)
[ "$file_out" -eq 0 ] || fail "the program is not stripped"
rm -rf "$tmp"

# apt's own notes (debconf without apt-utils) are shown only when the install fails.
apt_log=$(DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb" 2>&1) || {
    printf '%s\n' "$apt_log" >&2
    fail "the package did not install"
}
# Whatever happens from here, the machine is left without the package.
purge() { DEBIAN_FRONTEND=noninteractive apt-get purge -y -q mijutong >/dev/null 2>&1 || true; }
trap purge EXIT
. tools/xvfb-session.sh
mj_start_display
home=$(mktemp -d)
HOME=$home /usr/bin/mijutong &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null || true; mj_stop_display; rm -rf "$home"; purge' EXIT
mj_wait_window_of "$pid" >/dev/null || fail "the installed program showed no window"
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 0 ] || fail "the installed program ended with status $rc"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q mijutong >/dev/null
! dpkg-query -W -f='${Status}' mijutong 2>/dev/null | grep -q "install ok installed" || fail "still installed after purge"
for f in $contents; do
    [ -d "$f" ] && continue
    [ ! -e "$f" ] || fail "$f is left after purge"
done
echo "package check passed: lintian, contents, install, start (status 0), purge"
