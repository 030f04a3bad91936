#!/usr/bin/env bash
# Builds the static libcurl (HTTP and FTP only), libjpeg-turbo and libsodium the Windows build links, from Debian's own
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

# Debian's sources, fetched by tools/deps.sh's root step: unpacked here, without the network.
store=/usr/local/src/mijutong
for pkg in curl libjpeg-turbo libsodium; do
    ls "$src/$pkg"-*/debian >/dev/null 2>&1 && continue
    dsc=$(compgen -G "$store/${pkg}_*.dsc" | head -n1) || true
    [ -n "$dsc" ] || { echo "no Debian source of $pkg in $store: run tools/deps.sh windows" >&2; exit 1; }
    (cd "$src" && dpkg-source -q --no-check -x "$dsc" >/dev/null)
done
curl_src=$(ls -d "$src"/curl-*/ | head -n1)
jpeg_src=$(ls -d "$src"/libjpeg-turbo-*/ | head -n1)
sodium_src=$(ls -d "$src"/libsodium-*/ | head -n1)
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
# libsodium's own build (autotools), out of its tree: only what the minimal build has (Ed25519, BLAKE2b, base64).
host=$(sed -n 's/^set(CMAKE_C_COMPILER \(.*\)-gcc.*/\1/p' "$here/cmake/mingw-$arch.cmake" | head -n1)
[ -n "$host" ] || host=$arch-w64-mingw32
# Debian's source has no configure script of its own: it is made here once.
[ -x "$sodium_src/configure" ] || (cd "$sodium_src" && autoreconf -fi >/dev/null 2>&1)
rm -rf "$build/deps/sodium-$arch" && mkdir -p "$build/deps/sodium-$arch"
(cd "$build/deps/sodium-$arch" && "$sodium_src/configure" -q --host="$host" CC="$host-gcc-posix" --prefix="$prefix" \
    --enable-minimal --disable-ssp \
    --disable-shared --enable-static --disable-dependency-tracking --disable-pie >/dev/null 2>&1 &&
    make -s -j"$jobs" >/dev/null 2>&1 && make -s install >/dev/null 2>&1) ||
    { echo "tools/windows-deps.sh: libsodium's build failed in $build/deps/sodium-$arch" >&2; exit 1; }
echo "$inputs" >"$stamp"
