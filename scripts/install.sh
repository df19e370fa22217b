#!/usr/bin/env bash
# Installs larkfold's bundle with its desktop entry, metainfo, icons and the larkfold: link
# handler, or removes all of it.
#
#   install.sh [--system] [--pubkey FILE | --no-verify] [BUNDLE]
#                                       install; BUNDLE is a release tarball
#                                       (larkfold-<version>-linux-x86_64.tar.gz) or a bundle folder
#   install.sh [--system] --uninstall   remove everything an install put in place
#
# A tarball is installed only when its minisign signature (TARBALL.minisig beside it) verifies
# with the installed larkfold's update key, the key of the bundle this script lies in, or the
# key FILE given with --pubkey; --no-verify skips the check. It must hold one top folder,
# larkfold/, with nothing but files, folders and relative links that stay inside it (no devices,
# FIFOs, hard links, setuid or setgid bits). The installed larkfold stays until the new one is
# complete.
# Without BUNDLE: the bundle this script lies in, or, in a checkout, a release build of it.
# For the current user (no root): the bundle in ~/.local/lib/larkfold, the desktop files in
# $XDG_DATA_HOME (~/.local/share), the command in ~/.local/bin. With --system (as root): the
# bundle in /opt/larkfold, the desktop files in /usr/local/share, the command in /usr/local/bin,
# all of it root's with no group or other write, whoever owned the files it was copied from.
# The bundle is what larkfold's updater replaces later; it carries the marker file
# .larkfold-bundle, and a folder without it is never replaced or removed.
set -euo pipefail
# A failure inside $(...) stops the script too.
shopt -s inherit_errexit

usage() {
  sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'
  exit "${1:-0}"
}

die() {
  echo "install: $*" >&2
  exit 1
}

scope=user
action=install
bundle_arg=""
verify=yes
pubkey_arg=""
while [ $# -gt 0 ]; do
  case "$1" in
  --system) scope=system ;;
  --no-verify) verify=no ;;
  --pubkey)
    [ $# -ge 2 ] || die "--pubkey needs a file"
    pubkey_arg="$(realpath -- "$2")"
    shift
    ;;
  --uninstall) action=uninstall ;;
  -h | --help) usage 0 ;;
  -*) die "unknown option $1 (see --help)" ;;
  *)
    [ -z "$bundle_arg" ] || die "one bundle at a time"
    bundle_arg="$1"
    ;;
  esac
  shift
done

marker_name=.larkfold-bundle
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "$scope" = system ]; then
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "--system needs root"
    [ -z "$bundle_arg" ] || bundle_arg="$(realpath -- "$bundle_arg")"
    flags=()
    [ "$action" = uninstall ] && flags+=(--uninstall)
    [ "$verify" = no ] && flags+=(--no-verify)
    [ -z "$pubkey_arg" ] || flags+=(--pubkey "$pubkey_arg")
    exec sudo "$0" --system "${flags[@]}" ${bundle_arg:+"$bundle_arg"}
  fi
  bundle_dir=/opt/larkfold
  data_dir=/usr/local/share
  bin_dir=/usr/local/bin
  # What this writes for every user is writable by root alone, whatever the caller's umask.
  umask 022
else
  [ -n "${HOME:-}" ] || die "HOME is not set"
  bundle_dir="$HOME/.local/lib/larkfold"
  data_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
  bin_dir="$HOME/.local/bin"
fi
apps_dir="$data_dir/applications"
metainfo_dir="$data_dir/metainfo"
icons_dir="$data_dir/icons/hicolor"

work="$(mktemp -d "${TMPDIR:-/tmp}/larkfold-install.XXXXXX")"
staged=""
trap 'rm -rf "$work"; [ -z "$staged" ] || rm -rf "$staged"' EXIT

# The bundle identifier a bundle folder carries in its marker (names the installed files).
bundle_id() {
  local id
  id="$(head -n 1 "$1/$marker_name" 2>/dev/null)" || return 1
  [[ "$id" =~ ^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)+$ ]] || return 1
  printf '%s\n' "$id"
}

# Removes the empty folders from $1 upwards, stopping below $2.
prune_empty() {
  local dir="$1" stop="$2"
  while [ "$dir" != "$stop" ] && [ "${dir#"$stop"/}" != "$dir" ] && [ -d "$dir" ]; do
    rmdir "$dir" 2>/dev/null || return 0
    dir="$(dirname "$dir")"
  done
}

# Keeps an existing index of the folder current; never creates one (a cache that nobody updates
# hides later changes).
refresh_indexes() {
  if [ -f "$apps_dir/mimeinfo.cache" ] && command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$apps_dir" || true
  fi
  if [ -f "$icons_dir/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
    gtk-update-icon-cache -q -t -f "$icons_dir" || true
  fi
  if [ -d "$icons_dir" ]; then touch "$icons_dir"; fi
}

# Points the larkfold: scheme at the entry (per user; a system-wide install is found through
# the desktop database and leaves each user's own choice alone).
register_scheme() {
  local entry="$1"
  if [ "$scope" = system ]; then
    command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps_dir" || true
    return
  fi
  command -v xdg-mime >/dev/null || die "xdg-mime not found (install xdg-utils)"
  XDG_DATA_DIRS="$data_dir:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
    xdg-mime default "$entry" x-scheme-handler/larkfold
}

# Removes the per-user default for larkfold: when it still names the entry; a mimeapps.list left
# with nothing but empty section headers is removed.
unregister_scheme() {
  local entry="$1" list="${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list"
  [ "$scope" = user ] && [ -f "$list" ] || return 0
  python3 - "$list" "x-scheme-handler/larkfold" "$entry" <<'PY'
import os, sys
path, mime, entry = sys.argv[1:]
with open(path, encoding="utf-8") as f:
    lines = f.read().splitlines()
kept = []
for line in lines:
    key, _, value = line.partition("=")
    if key.strip() == mime:
        rest = [v for v in value.split(";") if v and v != entry]
        if not rest:
            continue
        line = key + "=" + ";".join(rest) + ";"
    kept.append(line)
if all(not l.strip() or l.strip().startswith("[") for l in kept):
    os.remove(path)
else:
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(kept) + "\n")
    os.replace(path + ".tmp", path)
PY
}

# Writes a desktop entry's Exec value for a path: quoted when it holds anything but plain
# characters, with the entry's escaping.
exec_value() {
  local path="$1"
  if [[ "$path" =~ ^[A-Za-z0-9_./+,@=:-]+$ ]]; then
    printf '%s' "$path"
    return
  fi
  path="${path//\\/\\\\}"
  path="${path//\"/\\\"}"
  path="${path//\`/\\\`}"
  path="${path//\$/\\\$}"
  path="${path//\\/\\\\}"
  printf '"%s"' "$path"
}

# The update key to check a tarball with: --pubkey, else the installed larkfold's, else the one
# of the bundle this script lies in.
update_key() {
  if [ -n "$pubkey_arg" ]; then
    [ -f "$pubkey_arg" ] || die "$pubkey_arg: no such key file"
    printf '%s\n' "$pubkey_arg"
    return
  fi
  local dir
  for dir in "$bundle_dir" "$here"; do
    if bundle_id "$dir" >/dev/null && [ -f "$dir/update.pub" ]; then
      printf '%s\n' "$dir/update.pub"
      return
    fi
  done
  die "no update key to check $bundle_arg with: give one with --pubkey FILE (or --no-verify)"
}

verify_signature() {
  local tarball="$1" key
  [ "$verify" = yes ] || return 0
  key="$(update_key)"
  command -v minisign >/dev/null || die "minisign not found (apt-get install minisign), or pass --no-verify"
  [ -f "$tarball.minisig" ] || die "$tarball has no signature $tarball.minisig beside it (or pass --no-verify)"
  minisign -V -q -p "$key" -m "$tarball" -x "$tarball.minisig" >/dev/null 2>&1 ||
    die "$tarball: the signature does not verify with the key $key; nothing was installed"
}

# Refuses a tarball that holds anything but files, folders and relative links inside larkfold/.
check_tarball() {
  python3 - "$1" <<'PY' || die "$1 was refused; nothing was installed"
import posixpath, sys, tarfile

path = sys.argv[1]


def refuse(why):
    print(f"install: {path}: {why}", file=sys.stderr)
    sys.exit(1)


try:
    with tarfile.open(path, "r:gz") as tar:
        members = tar.getmembers()
except (OSError, tarfile.TarError, EOFError) as error:
    refuse(f"not a gzip-compressed tar archive ({error})")
links = set()
for m in members:
    name = m.name.rstrip("/")
    parts = name.split("/")
    if m.name.startswith("/"):
        refuse(f'"{m.name}" has an absolute path')
    if ".." in parts or "." in parts or "" in parts:
        refuse(f'"{m.name}" is not a plain path inside the bundle')
    if parts[0] != "larkfold":
        refuse(f'"{m.name}" is not inside the top folder larkfold/')
    for i in range(1, len(parts)):
        if "/".join(parts[:i]) in links:
            refuse(f'"{m.name}" would be written through a link')
    if m.isdev() or m.isfifo():
        refuse(f'"{m.name}" is a device or FIFO')
    if m.islnk():
        refuse(f'"{m.name}" is a hard link')
    if m.mode & 0o6000:
        refuse(f'"{m.name}" has the setuid or setgid bit')
    if m.issym():
        target = m.linkname
        if target.startswith("/"):
            refuse(f'"{m.name}" links to the absolute path {target}')
        at = parts[:-1]
        for step in target.split("/"):
            if step in ("", "."):
                continue
            if step == "..":
                if len(at) <= 1:
                    refuse(f'"{m.name}" links outside the bundle')
                at = at[:-1]
            else:
                at = at + [step]
                if "/".join(at) in links:
                    refuse(f'"{m.name}" links through another link')
        links.add(name)
    elif not (m.isfile() or m.isdir()):
        refuse(f'"{m.name}" is not a file, folder or link')
if not members:
    refuse("it is empty")
PY
}

# Finds the bundle to install: a folder that carries the marker.
source_bundle() {
  if [ -n "$bundle_arg" ]; then
    if [ -d "$bundle_arg" ]; then
      bundle_id "$bundle_arg" >/dev/null || die "$bundle_arg is not a larkfold bundle (no valid $marker_name)"
      realpath "$bundle_arg"
      return
    fi
    [ -f "$bundle_arg" ] || die "$bundle_arg: no such file or folder"
    # A release tarball: signed, one top folder larkfold/, nothing but files, folders and links
    # that stay inside it. Nothing is unpacked before both hold.
    verify_signature "$bundle_arg"
    check_tarball "$bundle_arg"
    local top=larkfold
    tar -xzf "$bundle_arg" -C "$work" --no-same-owner ||
      die "could not unpack $bundle_arg into ${TMPDIR:-/tmp} (is there space?); nothing was installed"
    bundle_id "$work/$top" >/dev/null || die "$bundle_arg is not a larkfold bundle (no valid $marker_name)"
    printf '%s\n' "$work/$top"
    return
  fi
  if bundle_id "$here" >/dev/null; then
    printf '%s\n' "$here"
    return
  fi
  # In a checkout: build the release configuration and take its bundle.
  local root
  root="$(cd "$here/.." && pwd)"
  [ -f "$root/CMakeLists.txt" ] || die "no bundle given and none beside this script"
  echo "install: building larkfold (release configuration)" >&2
  bash "$root/scripts/setup.sh" >&2
  cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLRK_BUILD_TESTS=OFF -DLRK_VERSION_OVERRIDE= >&2
  cmake --build "$root/build-release" -j2 --target bundle >&2
  cmake --install "$root/build-release" --component bundle --prefix "$work/stage" >/dev/null
  local marker
  marker="$(find "$work/stage" -name "$marker_name" -print -quit)"
  [ -n "$marker" ] || die "the build made no bundle"
  dirname "$marker"
}

# Strips set-id bits from the copied bundle DIR. For a system-wide install it also gives every
# entry to root and takes away group and other write (which caps an access-control list's
# entries too), whoever owned the files it was copied from, so no user can change what root and
# every user run; such a bundle holds nothing but files, folders and links. Links are neither
# followed nor changed.
normalise_bundle() {
  local dir="$1" odd
  if [ "$scope" = user ]; then
    find "$dir" ! -type l -exec chmod u-s,g-s {} +
    return
  fi
  odd="$(find "$dir" ! -type f ! -type d ! -type l -print -quit)"
  [ -z "$odd" ] || die "${odd#"$dir"/} in the bundle is not a file, folder or link; nothing was installed"
  chown -hR root:root "$dir"
  find "$dir" ! -type l -exec chmod go-w,u-s,g-s {} +
}

# The files a system-wide install copies out of the bundle DIR (desktop entry, metainfo, icons of
# ID) must be its own: regular files whose paths, links resolved, stay inside it. A link could
# otherwise have root copy any file it may read to where every user reads it.
check_shipped_files() {
  local dir="$1" id="$2" inside path real
  [ -f "$dir/share/applications/$id.desktop" ] || die "the bundle has no desktop entry $id.desktop"
  [ "$scope" = system ] || return 0
  inside="$(realpath -e -- "$dir")"
  for path in "$dir/share/applications/$id.desktop" "$dir/share/metainfo/$id.metainfo.xml" \
    "$dir"/share/icons/hicolor/*/apps/"$id.png"; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    real="$(realpath -e -- "$path" 2>/dev/null)" || real=""
    if [ ! -f "$real" ] || [ "${real#"$inside"/}" = "$real" ]; then
      die "the bundle's ${path#"$dir"/} is not a file inside it; nothing was installed"
    fi
  done
}

do_install() {
  local source id entry
  source="$(source_bundle)"
  id="$(bundle_id "$source")"
  entry="$id.desktop"
  [ -x "$source/larkfold" ] || die "the bundle has no larkfold executable"

  # 1. The bundle: copied beside its place, then swapped in, so a failed copy changes nothing.
  if [ -e "$bundle_dir" ] && ! bundle_id "$bundle_dir" >/dev/null; then
    die "$bundle_dir exists and is not a larkfold bundle; leaving it alone"
  fi
  mkdir -p "$(dirname "$bundle_dir")"
  local old
  staged="$(mktemp -d "$bundle_dir.new.XXXXXX")"
  cp -a "$source/." "$staged/" || die "could not copy the bundle beside $bundle_dir; nothing was installed"
  chmod 755 "$staged"
  normalise_bundle "$staged"
  check_shipped_files "$staged" "$id"
  if [ -e "$bundle_dir" ]; then
    old="$(mktemp -d "$bundle_dir.old.XXXXXX")"
    mv -T "$bundle_dir" "$old/bundle"
    if ! mv -T "$staged" "$bundle_dir"; then
      mv -T "$old/bundle" "$bundle_dir"
      rm -rf "$old"
      die "could not move the new bundle into place; the installed one was kept"
    fi
    rm -rf "$old"
  else
    mv -T "$staged" "$bundle_dir"
  fi
  staged=""

  # 2. The desktop entry, naming the installed executable.
  local shipped="$bundle_dir/share/applications/$entry"
  mkdir -p "$apps_dir"
  local exec_line
  exec_line="$(exec_value "$bundle_dir/larkfold")"
  EXEC_LINE="$exec_line" awk '
    /^Exec=/ {
      space = index($0, " ")
      print "Exec=" ENVIRON["EXEC_LINE"] (space ? substr($0, space) : "")
      next
    }
    { print }' "$shipped" >"$apps_dir/$entry.tmp"
  mv "$apps_dir/$entry.tmp" "$apps_dir/$entry"

  # 3. The metainfo and the icons at their sizes.
  if [ -f "$bundle_dir/share/metainfo/$id.metainfo.xml" ]; then
    mkdir -p "$metainfo_dir"
    cp "$bundle_dir/share/metainfo/$id.metainfo.xml" "$metainfo_dir/"
  fi
  local icon size
  for icon in "$bundle_dir"/share/icons/hicolor/*/apps/"$id.png"; do
    [ -f "$icon" ] || continue
    size="$(basename "$(dirname "$(dirname "$icon")")")"
    mkdir -p "$icons_dir/$size/apps"
    cp "$icon" "$icons_dir/$size/apps/"
  done

  # 4. The command on the PATH, unless something else already has the name.
  mkdir -p "$bin_dir"
  if [ -L "$bin_dir/larkfold" ] || [ ! -e "$bin_dir/larkfold" ]; then
    ln -sfn "$bundle_dir/larkfold" "$bin_dir/larkfold"
  fi

  # An entry that earlier versions of scripts/run.sh wrote for a development build.
  if [ "$scope" = user ] && grep -qs '^Exec=.*/build/bin/larkfold %U$' "$apps_dir/larkfold.desktop"; then
    rm -f "$apps_dir/larkfold.desktop"
  fi

  # 5. larkfold: links, and the indexes that already exist.
  register_scheme "$entry"
  refresh_indexes
  echo "install: larkfold $("$bundle_dir/larkfold" --version 2>/dev/null | awk '{print $2}') installed in $bundle_dir"
}

do_uninstall() {
  local id
  if [ -e "$bundle_dir" ]; then
    id="$(bundle_id "$bundle_dir")" || die "$bundle_dir is not a larkfold bundle; leaving it alone"
  else
    id="$(bundle_id "$here" 2>/dev/null || echo app.larkfold.desktop)"
  fi
  local entry="$id.desktop"
  unregister_scheme "$entry"
  rm -f "$apps_dir/$entry" "$metainfo_dir/$id.metainfo.xml"
  local icon
  for icon in "$icons_dir"/*/apps/"$id.png"; do
    [ -f "$icon" ] || continue
    rm -f "$icon"
    prune_empty "$(dirname "$icon")" "$data_dir"
  done
  if [ -L "$bin_dir/larkfold" ] && [ "$(readlink "$bin_dir/larkfold")" = "$bundle_dir/larkfold" ]; then
    rm -f "$bin_dir/larkfold"
  fi
  rm -rf "$bundle_dir"
  [ "$scope" = system ] && command -v update-desktop-database >/dev/null &&
    update-desktop-database -q "$apps_dir" 2>/dev/null || true
  refresh_indexes
  # An index of a folder that no longer holds any entry indexes nothing.
  if [ -f "$apps_dir/mimeinfo.cache" ] && ! compgen -G "$apps_dir/*.desktop" >/dev/null; then
    rm -f "$apps_dir/mimeinfo.cache"
  fi
  prune_empty "$apps_dir" "$data_dir"
  prune_empty "$metainfo_dir" "$data_dir"
  if [ "$scope" = user ]; then
    prune_empty "$(dirname "$bundle_dir")" "$HOME"
    prune_empty "$bin_dir" "$HOME"
  fi
  echo "install: larkfold removed"
}

if [ "$action" = uninstall ]; then
  do_uninstall
else
  do_install
fi
