#!/usr/bin/env bash
# Builds larkfold's Debian package with Debian's own tools: the cmake install layout under /usr
# in a staging root, dependencies from dpkg-shlibdeps, and dpkg-deb.
#
#   package-deb.sh [-b BUILD_DIR] [-o OUT_DIR]
#     -b, --build DIR  a configured build tree to package (default: build-release, configured
#                      here as a release build when it does not exist yet); the programs of its
#                      bundle (the target `bundle`) are brought up to date first
#     -o, --out DIR    where larkfold_VERSION_ARCH.deb is written (default: dist)
#
# The package installs /usr/bin/larkfold, the program in /usr/lib/larkfold, its desktop entry,
# metainfo and icons under /usr/share. The system's package manager updates it: the program's
# folder carries no bundle marker, so larkfold's own updater leaves it alone. Debian's triggers
# (desktop database, icon cache) cover the desktop files, so there are no maintainer scripts.
set -euo pipefail
# Staged files are writable by their owner alone, whatever the caller's umask.
umask 022

die() {
  echo "package-deb: $*" >&2
  exit 1
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-release"
out="$root/dist"
while [ $# -gt 0 ]; do
  case "$1" in
  -b | --build)
    [ $# -ge 2 ] || die "$1 needs a folder"
    build="$2"
    shift
    ;;
  -o | --out)
    [ $# -ge 2 ] || die "$1 needs a folder"
    out="$2"
    shift
    ;;
  -h | --help)
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *) die "unknown argument $1 (see --help)" ;;
  esac
  shift
done
for tool in cmake dpkg-deb dpkg-shlibdeps dpkg-architecture strip gzip; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLRK_BUILD_TESTS=OFF
fi
build="$(cd "$build" && pwd)"
# A test build carries what only tests need (the main-thread check, WebKit's stand-in capture
# devices): its package is for the tests, not for users.
test_only=()
for setting in LRK_CHECK_MAIN_THREAD LRK_STAND_IN_CAPTURE_DEVICES; do
  if [ "$(sed -n "s/^$setting:[A-Z]*=//p" "$build/CMakeCache.txt")" = ON ]; then
    test_only+=("$setting=ON")
  fi
done
if [ ${#test_only[@]} -gt 0 ]; then
  echo "package-deb: $build is a test build (${test_only[*]}); its package is for tests only" >&2
fi
cmake --build "$build" -j2 --target bundle

# The version the program reports, in Debian's spelling (a pre-release sorts before its
# release with "~").
version="$(sed -n 's/^LRK_VERSION_OVERRIDE:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || die "cannot read the version from $build"
deb_version="${version//-/\~}"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"

work="$(mktemp -d "${TMPDIR:-/tmp}/larkfold-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage="$work/root"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
bundle="$stage/usr/lib/larkfold"
[ -x "$bundle/larkfold" ] || die "the install left no $bundle/larkfold"
# The package manager owns this copy: no bundle marker (larkfold's updater then offers nothing),
# no self-install script, and no second copy of the desktop files that /usr/share already has.
rm -rf "$bundle/.larkfold-bundle" "$bundle/install.sh" "$bundle/share"
# Every program in the bundle is stripped, as Debian ships binaries.
find "$bundle" -type f -perm -u+x -print0 | while IFS= read -r -d '' program; do
  if [ "$(head -c4 "$program" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$program"
  fi
done

doc="$stage/usr/share/doc/larkfold"
mkdir -p "$doc"
date="$(date -R -u ${SOURCE_DATE_EPOCH:+-d @"$SOURCE_DATE_EPOCH"})"
cat >"$work/changelog" <<EOF
larkfold ($deb_version) unstable; urgency=medium

  * larkfold $version.

 -- larkfold <desktop@larkfold.app>  $date
EOF
# A native package (no Debian revision): its changelog is changelog.gz.
gzip -9n -c "$work/changelog" >"$doc/changelog.gz"
cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: larkfold
Source: https://larkfold.app/

Files: *
Copyright: larkfold
License: proprietary
 All rights reserved.
EOF

# Permissions as Debian expects them, whatever the umask of the build.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -perm -u+x -exec chmod 0755 {} +
find "$stage" -type f ! -perm -u+x -exec chmod 0644 {} +

# dpkg-shlibdeps reads the package's name from a debian/control beside it.
mkdir -p "$work/src/debian"
cat >"$work/src/debian/control" <<EOF
Source: larkfold

Package: larkfold
Architecture: $arch
EOF
shlibs="$(cd "$work/src" && dpkg-shlibdeps -O -e"$bundle/larkfold" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || die "dpkg-shlibdeps found no dependencies"

mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f -exec md5sum {} + | sort -k2) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums"
installed_size="$(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
cat >"$stage/DEBIAN/control" <<EOF
Package: larkfold
Version: $deb_version
Architecture: $arch
Maintainer: larkfold <desktop@larkfold.app>
Installed-Size: $installed_size
Depends: $shlibs, bubblewrap, xdg-dbus-proxy
Section: web
Priority: optional
Homepage: https://larkfold.app/
Description: desktop window for the larkfold web app
 larkfold desktop shows the larkfold web app in one window and adds what a
 browser tab cannot: a splash page while the web app loads, a system-wide
 capture shortcut, window chrome that follows the page's theme and larkfold:
 links.
EOF

mkdir -p "$out"
package="$out/larkfold_${deb_version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package" >/dev/null
echo "$package"
