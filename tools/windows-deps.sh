#!/usr/bin/env bash
# Builds the static libcurl (HTTP and FTP only) and libjpeg-turbo the Windows build links, from Debian's own
# sources, into BUILD/deps/ARCH. Run again, it does nothing while its inputs are unchanged.
#   tools/windows-deps.sh x86_64|i686 BUILD
set -euo pipefail
arch=$1
build=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
prefix="$build/deps/$arch"
src="$build/deps/src"
stamp="$prefix/.built"
inputs=$(cat "$0" "$here/cmake/mingw-$arch.cmake" | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$inputs" ]; then exit 0; fi
mkdir -p "$src" "$prefix"

# Debian's source packages, through a source list of our own built from the archive apt already uses.
if ! ls "$src"/curl-*/CMakeLists.txt >/dev/null 2>&1 || ! ls "$src"/libjpeg-turbo-*/CMakeLists.txt >/dev/null 2>&1; then
    uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    [ -n "$uri" ] || uri=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list)
    mkdir -p "$src/apt/lists/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri bookworm main" >"$src/apt/src.list"
    o=(-o "Dir::Etc::sourcelist=$src/apt/src.list" -o Dir::Etc::sourceparts=/dev/null -o "Dir::State::Lists=$src/apt/lists"
       -o "Dir::Cache=$src/apt/cache" -o Debug::NoLocking=1)
    mkdir -p "$src/apt/cache/archives/partial"
    apt-get "${o[@]}" -qq update
    (cd "$src" && apt-get "${o[@]}" -qq source --download-only curl libjpeg-turbo)
    (cd "$src" && for d in curl_*.dsc libjpeg-turbo_*.dsc; do dpkg-source -q --no-check -x "$d" >/dev/null; done)
fi
curl_src=$(ls -d "$src"/curl-*/ | head -n1)
jpeg_src=$(ls -d "$src"/libjpeg-turbo-*/ | head -n1)
common=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW)
jobs=$(nproc)

off=()
for p in LDAP LDAPS DICT FILE GOPHER IMAP MQTT POP3 RTSP SMB SMTP TELNET TFTP; do off+=("-DCURL_DISABLE_$p=ON"); done
cmake -S "$curl_src" -B "$build/deps/curl-$arch" "${common[@]}" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_ENABLE_SSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF "${off[@]}" >/dev/null
cmake --build "$build/deps/curl-$arch" -j"$jobs" >/dev/null
cmake --install "$build/deps/curl-$arch" >/dev/null

cmake -S "$jpeg_src" -B "$build/deps/jpeg-$arch" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=1 -DCMAKE_ASM_NASM_COMPILER=nasm >/dev/null
cmake --build "$build/deps/jpeg-$arch" -j"$jobs" >/dev/null
cmake --install "$build/deps/jpeg-$arch" >/dev/null
echo "$inputs" >"$stamp"
