#!/usr/bin/env bash
# Signs a release's installer with the maker's secret key and writes FILE.minisig beside it; both are published
# together (the update fetches the installer's address with ".minisig"). The signature is checked against the
# public key the program carries before this says it is done.
#   tools/sign-release.sh FILE
# The secret key is read from $MJ_RELEASE_KEY, else ~/.mijutong-release/update.key: never from this repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: tools/sign-release.sh FILE" >&2; exit 2; }
file=$(realpath "$1")
key=$(realpath -m "${MJ_RELEASE_KEY:-$HOME/.mijutong-release/update.key}")
case "$key/" in
    "$root"/*) echo "tools/sign-release.sh: the secret key must not live in the repository ($key)" >&2; exit 1 ;;
esac
[ -r "$key" ] || { echo "tools/sign-release.sh: no secret key at $key (see the README's release section)" >&2; exit 1; }
command -v minisign >/dev/null || { echo "tools/sign-release.sh: minisign is missing (tools/deps.sh test)" >&2; exit 1; }
version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt" | head -n1)
minisign -S -s "$key" -m "$file" -x "$file.minisig" -t "mijutong ${version:-} $(basename "$file")"
minisign -V -q -p "$root/resources/update-key.pub" -m "$file" -x "$file.minisig" ||
    { echo "tools/sign-release.sh: the signature does not verify with resources/update-key.pub: wrong key" >&2;
      rm -f "$file.minisig"; exit 1; }
echo "signed: $file.minisig"
