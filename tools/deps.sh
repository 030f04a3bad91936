#!/usr/bin/env bash
# Installs the Debian packages a command needs, when any is missing: tools/deps.sh [--for COMMAND] SET... with
#   run    building and running the program (headless: Xvfb, a window manager with a tray, xdotool)
#   test   the tests besides: GoogleTest, nginx and an FTP server for the download tests, clang for the fuzz
#          run, the package checks, and the desktops the real-desktop tests start (icewm, openbox with trayer,
#          XFCE's panel, sway)
#   bench  the benchmarks' peers besides: curl, aria2, axel
#   windows  the Windows build and its tests besides: the mingw-w64 compilers, Wine, nasm, and Debian's
#          sources of libcurl, libjpeg-turbo and libsodium (kept in /usr/local/src/mijutong, so that a build needs no network)
# --for names the command to run again after the root step (default: this one).
# MJ_FORCE_APT=1 refreshes the package lists and installs even when everything looks present. Without root
# and without sudo it prints the one line to run as root, and stops.
set -euo pipefail
caller="tools/deps.sh"
if [ "${1:-}" = --for ]; then caller=$2; shift 2; fi
declare -A sets=(
    [run]="build-essential cmake pkg-config qt6-base-dev libgl-dev libcurl4-openssl-dev libjpeg-dev
           libfontconfig-dev libsodium-dev qt6-webengine-dev fonts-noto-cjk xdg-utils xvfb xauth x11-utils xdotool jwm"
    [test]="libgtest-dev python3-pyftpdlib nginx-light clang libclang-rt-14-dev desktop-file-utils
            xfce4-panel xfwm4 xfconf dbus-x11 sway qt6-wayland wtype icewm openbox trayer x11-utils minisign
            appstream lintian git"
    [bench]="curl aria2 axel time python3"
    [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine fonts-wine fonts-arphic-uming nasm dpkg-dev
               googletest locales python3 nsis autoconf automake libtool minisign"
)
# Source packages the Windows build compiles itself, fetched by the root step.
declare -A source_sets=([windows]="curl libjpeg-turbo libsodium")
src_store=/usr/local/src/mijutong
packages=() sources=()
for set in "${@:-run}"; do
    [ -n "${sets[$set]:-}" ] || { echo "tools/deps.sh: no package set '$set' (run, test, bench, windows)" >&2; exit 2; }
    # shellcheck disable=SC2206
    packages+=(${sets[$set]})
    # shellcheck disable=SC2206
    sources+=(${source_sets[$set]:-})
done
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
missing_src=()
for s in "${sources[@]}"; do
    compgen -G "$src_store/${s}_*.dsc" >/dev/null || missing_src+=("$s")
done
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_src[@]} -eq 0 ] && [ "${MJ_FORCE_APT:-0}" != 1 ]; then exit 0; fi
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        [ ${#missing[@]} -eq 0 ] || echo "These packages are missing: ${missing[*]}" >&2
        [ ${#missing_src[@]} -eq 0 ] || echo "These Debian sources are missing: ${missing_src[*]}" >&2
        echo "Run this line as root, then run $caller again:" >&2
        echo "  su -c '$(cd "$(dirname "$0")" && pwd)/deps.sh ${*:-run}'" >&2
        exit 1
    fi
    exec sudo --preserve-env=MJ_FORCE_APT "$0" "$@"
fi
# A web server the tests start themselves must not also become a service of the machine: while an install
# brings nginx, services are not started, and it is not started at boot either. The policy file carries a
# mark, so that one left by a run that was killed is known as ours and removed.
brought_nginx=0
[[ " ${packages[*]} " == *" nginx-light "* ]] &&
    ! dpkg-query -W -f='${Status}' nginx 2>/dev/null | grep -q "install ok installed" && brought_nginx=1
policy=/usr/sbin/policy-rc.d
mark="# written by mijutong's tools/deps.sh"
own_policy=0
if grep -qx "$mark" "$policy" 2>/dev/null; then rm -f "$policy"; fi
if [ "$brought_nginx" -eq 1 ] && [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n%s\nexit 101\n' "$mark" > "$policy"
    chmod 755 "$policy"
    own_policy=1
fi
trap '[ "$own_policy" -eq 0 ] || rm -f "$policy"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"
if [ "$brought_nginx" -eq 1 ] && dpkg-query -W -f='${Status}' nginx 2>/dev/null | grep -q "install ok installed"; then
    # By absolute path: a `su -c` shell has no /usr/sbin in its PATH.
    for tool in /usr/bin/systemctl /bin/systemctl; do
        [ -x "$tool" ] && { "$tool" disable nginx.service >/dev/null 2>&1 || true; break; }
    done
    if [ -x /usr/sbin/update-rc.d ]; then /usr/sbin/update-rc.d nginx disable >/dev/null 2>&1 || true; fi
fi

# Debian's source packages, through a source list of our own built from the archive apt already uses.
if [ ${#sources[@]} -gt 0 ]; then
    uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    [ -n "$uri" ] || uri=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
    [ -n "$uri" ] || { echo "tools/deps.sh: no Debian archive in apt's sources" >&2; exit 1; }
    apt_dir=$(mktemp -d)
    trap '[ "$own_policy" -eq 0 ] || rm -f "$policy"; rm -rf "$apt_dir"' EXIT
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$src_store"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri bookworm main" >"$apt_dir/src.list"
    o=(-o "Dir::Etc::sourcelist=$apt_dir/src.list" -o Dir::Etc::sourceparts=/dev/null
       -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
    apt-get "${o[@]}" -qq update
    # Into a fresh folder first: a fetch cut short leaves no half a source set behind.
    (cd "$apt_dir" && apt-get "${o[@]}" -qq source --download-only "${sources[@]}")
    for s in "${sources[@]}"; do
        rm -f "$src_store/${s}"_*
        # The .dsc last: it is what marks a source set as present.
        for f in "$apt_dir/${s}"_*; do [[ "$f" == *.dsc ]] || cp "$f" "$src_store/"; done
        cp "$apt_dir/${s}"_*.dsc "$src_store/"
    done
    chmod -R a+rX "$src_store"
fi
