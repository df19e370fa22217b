#!/usr/bin/env bash
# Makes a signed release that larkfold's updater accepts, as static files for the update server:
#
#   OUT/larkfold-VERSION-linux-x86_64.tar.gz          the bundle (one top folder, "larkfold")
#   OUT/larkfold-VERSION-linux-x86_64.tar.gz.minisig  its minisign signature
#   OUT/latest.json                                   the update manifest
#
# Usage: release.sh VERSION [options]
#   -s, --secret-key FILE  minisign secret key (default: ~/.minisign/minisign.key); minisign asks
#                          for its password unless the key has none
#   -p, --public-key FILE  the matching public key, built into the program as LRK_UPDATE_PUBKEY
#                          (default: the build's own setting)
#   -n, --notes TEXT       release notes for the manifest (default: "larkfold VERSION")
#   --notes-file FILE      release notes read from a file
#   -o, --out DIR          output folder (default: dist/VERSION)
#   -u, --base-url URL     where the server offers the tarball (default: the folder of the
#                          build's update endpoint, https://<web domain>/desktop/)
#   --from-build DIR       package an existing build instead of building (its larkfold must
#                          report VERSION)
#   --executable FILE      with --from-build: ship this executable instead of DIR's (it must
#                          report VERSION too)
#
# Without --from-build the release configuration is built in build-release with VERSION as the
# program's version. The secret key never enters the repository.
set -euo pipefail

die() {
  echo "release: $*" >&2
  exit 1
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 1 ] || die "usage: release.sh VERSION [options] (see the head of this script)"
case "$1" in -h | --help)
  sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
  ;;
esac
version="$1"
shift
# A semantic version, without a leading "v" (the updater compares it with the running version).
semver='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$'
[[ "$version" =~ $semver ]] || die "'$version' is not a semantic version (1.2.3, 1.2.3-rc.1)"

secret_key="${HOME:-}/.minisign/minisign.key"
public_key=""
notes="larkfold $version"
out=""
base_url=""
from_build=""
executable=""
while [ $# -gt 0 ]; do
  case "$1" in
  -s | --secret-key) secret_key="$2"; shift ;;
  -p | --public-key) public_key="$2"; shift ;;
  -n | --notes) notes="$2"; shift ;;
  --notes-file) notes="$(cat "$2")"; shift ;;
  -o | --out) out="$2"; shift ;;
  -u | --base-url) base_url="$2"; shift ;;
  --from-build) from_build="$2"; shift ;;
  --executable) executable="$2"; shift ;;
  *) die "unknown option $1" ;;
  esac
  shift
done
[ -f "$secret_key" ] || die "no secret key at $secret_key (make one: minisign -G, see README)"
command -v minisign >/dev/null || die "minisign not found (apt-get install minisign)"
[ -z "$executable" ] || [ -n "$from_build" ] || die "--executable needs --from-build"
out="${out:-$root/dist/$version}"

# A value from the build's CMake cache.
cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1
}

# 1. The build.
if [ -n "$from_build" ]; then
  build="$(cd "$from_build" && pwd)"
  [ -f "$build/CMakeCache.txt" ] || die "$from_build is not a CMake build folder"
else
  build="$root/build-release"
  args=(-DCMAKE_BUILD_TYPE=Release -DLRK_BUILD_TESTS=OFF "-DLRK_VERSION_OVERRIDE=$version")
  if [ -n "$public_key" ]; then
    args+=("-DLRK_UPDATE_PUBKEY=$(base64 -w0 "$public_key")")
  fi
  cmake -S "$root" -B "$build" -G Ninja "${args[@]}"
  if [ "$(cache_value LRK_UPDATE_PUBKEY)" = "$(base64 -w0 "$root/tests/fixtures/keys/test.pub")" ]; then
    die "the release build trusts the test key; set LRK_UPDATE_PUBKEY (-p) to the release key"
  fi
  cmake --build "$build" -j2 --target bundle
fi

# 2. The bundle, staged by the build's own install rules.
work="$(mktemp -d "${TMPDIR:-/tmp}/larkfold-release.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --component bundle --prefix "$work/stage" >/dev/null
marker="$(find "$work/stage" -name .larkfold-bundle -print -quit)"
[ -n "$marker" ] || die "the build's install rules made no bundle"
mkdir -p "$work/pack"
mv "$(dirname "$marker")" "$work/pack/larkfold"
if [ -n "$executable" ]; then
  install -m 755 "$executable" "$work/pack/larkfold/larkfold"
fi
# Debugging symbols stay with the build; users download the program.
if command -v strip >/dev/null; then
  strip --strip-debug "$work/pack/larkfold/larkfold"
fi
# The version the program reports is the version released: never package a mismatch.
reported="$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/pack/larkfold/larkfold" --version)" ||
  die "the executable does not answer --version"
[ "$reported" = "larkfold $version" ] ||
  die "the executable reports '$reported', not 'larkfold $version'"
if [ -n "$public_key" ] && [ -n "$from_build" ]; then
  [ "$(cache_value LRK_UPDATE_PUBKEY)" = "$(base64 -w0 "$public_key")" ] ||
    die "the build's LRK_UPDATE_PUBKEY is not $public_key"
fi

# 3. The tarball: owner and times normalised, entries sorted.
name="larkfold-$version-linux-x86_64.tar.gz"
stamp="$(date -u +%s)"
tar -C "$work/pack" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
  -cf - larkfold | gzip -9n >"$work/$name"

# 4. The signature: the trusted comment names the file and the version, which the updater
# checks against the offered version.
minisign -S -s "$secret_key" -m "$work/$name" -x "$work/$name.minisig" \
  -t "$(printf 'timestamp:%s\tfile:%s\tversion:%s' "$stamp" "$name" "$version")" >/dev/null ||
  die "signing failed"

# The program accepts only packages signed with the key of its build setting: check the
# signature with that key before anything is published.
base64 -d <<<"$(cache_value LRK_UPDATE_PUBKEY)" >"$work/update.pub" 2>/dev/null ||
  die "the build's LRK_UPDATE_PUBKEY is not Base64"
minisign -V -q -p "$work/update.pub" -m "$work/$name" -x "$work/$name.minisig" >/dev/null 2>&1 ||
  die "the signature does not verify with the build's update key (LRK_UPDATE_PUBKEY): installed copies would refuse this release"

# 5. The manifest: the static form, keyed by platform.
if [ -z "$base_url" ]; then
  endpoint="$(cache_value LRK_UPDATE_ENDPOINT)"
  [ -n "$endpoint" ] || die "no --base-url and no update endpoint in the build"
  base_url="${endpoint%/*}/"
fi
[[ "$base_url" == https://* ]] || die "the base URL must be https: $base_url"
python3 - "$work/latest.json" "$version" "$notes" "$stamp" "${base_url%/}/$name" \
  "$work/$name.minisig" <<'PY'
import base64, datetime, json, sys
path, version, notes, stamp, url, signature = sys.argv[1:]
with open(signature, "rb") as f:
    signed = base64.b64encode(f.read()).decode()
date = datetime.datetime.fromtimestamp(int(stamp), datetime.timezone.utc)
manifest = {
    "version": version,
    "notes": notes,
    "pub_date": date.strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {"linux-x86_64": {"url": url, "signature": signed}},
}
with open(path, "w", encoding="utf-8") as f:
    json.dump(manifest, f, indent=2, ensure_ascii=False)
    f.write("\n")
PY
mkdir -p "$out"
out="$(cd "$out" && pwd)"
mv "$work/$name" "$work/$name.minisig" "$work/latest.json" "$out/"
echo "release: $out/$name"
echo "release: $out/$name.minisig"
echo "release: $out/latest.json"
