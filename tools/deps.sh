#!/usr/bin/env bash
# Installs the Debian packages a command needs, when any is missing: tools/deps.sh SET... with the sets
#   run    building and running the program (headless: Xvfb, a window manager with a tray, xdotool)
#   test   the tests besides: GoogleTest, nginx and an FTP server for the download tests, clang for the fuzz
#          run, the package checks
#   bench  the benchmarks' peers besides: curl, aria2, axel
#   windows  the Windows build and its tests besides: the mingw-w64 compilers, Wine, nasm, and what builds
#          libcurl, libjpeg and GoogleTest from Debian's sources
# MJ_FORCE_APT=1 refreshes the package lists and installs even when everything looks present. Without root
# and without sudo it prints the one command to run as root, and stops.
set -euo pipefail
declare -A sets=(
    [run]="build-essential cmake pkg-config qt6-base-dev libgl-dev libcurl4-openssl-dev libjpeg-dev
           qt6-webengine-dev fonts-noto-cjk xdg-utils xvfb xauth x11-utils xdotool jwm"
    [test]="libgtest-dev python3-pyftpdlib nginx-light clang libclang-rt-14-dev desktop-file-utils
            appstream lintian git"
    [bench]="curl aria2 axel time python3"
    [windows]="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine fonts-wine nasm dpkg-dev
               googletest locales python3"
)
packages=()
for set in "${@:-run}"; do
    [ -n "${sets[$set]:-}" ] || { echo "tools/deps.sh: no package set '$set' (run, test, bench, windows)" >&2; exit 2; }
    # shellcheck disable=SC2206
    packages+=(${sets[$set]})
done
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ] && [ "${MJ_FORCE_APT:-0}" != 1 ]; then exit 0; fi
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "These packages are missing: ${missing[*]}" >&2
        echo "This machine has no sudo. Run as root, then run this command again:" >&2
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
    if command -v systemctl >/dev/null 2>&1; then systemctl disable nginx.service >/dev/null 2>&1 || true; fi
    if command -v update-rc.d >/dev/null 2>&1; then update-rc.d nginx disable >/dev/null 2>&1 || true; fi
fi
