#!/usr/bin/env bash
# Fails when a test reads something outside the repository, so that a plain clone passes.
#  1. The build configuration: every absolute path in the compile commands and the test commands
#     lies in the source folder, the build folder or the system's own folders, or is a program
#     the machine provides (an interpreter found on the PATH).
#  2. The programs given (those that read data files) run in a private mount namespace in which
#     the folder holding the checkout shows nothing but the checkout (and the build folder), as
#     on a machine that has only the clone.
# Usage: check_self_contained.sh SOURCE_DIR BUILD_DIR PROGRAM...
set -euo pipefail
source_dir="$(realpath "$1")"
build_dir="$(realpath "$2")"
shift 2

if [ "${LRK_HIDDEN_NEIGHBOURS:-}" != "1" ]; then
  python3 - "$source_dir" "$build_dir" <<'PY'
import os, re, sys
source, build = sys.argv[1], sys.argv[2]
system = ("/usr", "/bin", "/sbin", "/lib", "/lib64", "/etc", "/dev", "/proc", "/sys")
files = [os.path.join(build, "compile_commands.json")]
for folder, _, names in os.walk(build):
    files += [os.path.join(folder, n) for n in names if n == "CTestTestfile.cmake"]
# An absolute path: a slash not preceded by a word character, a colon or a slash (so the paths
# inside URLs and relative paths do not count).
path = re.compile(r"(?<![\w.:/\\-])/[\w.+@%,=-]+(?:/[\w.+@%,=-]*)*")
outside = set()
for name in files:
    with open(name, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for match in path.finditer(text):
        found = os.path.normpath(match.group(0))
        inside = [source, build, *system]
        if any(found == root or found.startswith(root + "/") for root in inside):
            continue
        if os.path.isfile(found) and os.access(found, os.X_OK):
            continue  # a tool of the machine, not data
        outside.add((found, os.path.relpath(name, build)))
for found, where in sorted(outside):
    print("outside the repository: %s (in %s)" % (found, where))
if outside:
    sys.exit(1)
print("build configuration: every path is in the checkout, the build folder or the system")
PY
  [ $# -gt 0 ] || exit 0
  export LRK_HIDDEN_NEIGHBOURS=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --mount --fork "$0" "$source_dir" "$build_dir" "$@"
  fi
  exec unshare --map-root-user --mount --fork "$0" "$source_dir" "$build_dir" "$@"
fi

# Inside the private mount namespace: hide what lies beside the checkout and the build folder.
mount --make-rprivate /
parent="$(dirname "$source_dir")"
if [ "$parent" = "/" ]; then
  echo "the checkout is at the top of the file system; nothing beside it to hide"
else
  # Hold both folders open, cover the parent with an empty file system, and mount them back
  # through the open descriptors.
  exec {source_fd}<"$source_dir" {build_fd}<"$build_dir"
  mount -t tmpfs -o mode=0755 lrk-empty "$parent"
  mkdir -p "$source_dir"
  mount --no-canonicalize --bind "/proc/self/fd/$source_fd" "$source_dir"
  case "$build_dir" in
  "$source_dir"/*) ;;
  "$parent"/*)
    mkdir -p "$build_dir"
    mount --no-canonicalize --bind "/proc/self/fd/$build_fd" "$build_dir"
    ;;
  esac
  echo "beside the checkout now: $(ls -A "$parent" | tr '\n' ' ')"
fi
for program in "$@"; do
  echo "running $program"
  (cd "$build_dir" && "$program")
done
