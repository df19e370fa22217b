#!/usr/bin/env bash
# Installs what is needed, builds larkfold and runs it. Without a display it starts a virtual
# one (Xvfb with a window manager) and says so; without a session bus it starts one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target larkfold

# run.sh leaves the user's desktop alone: scripts/install.sh installs larkfold with its desktop
# entry and the larkfold: link handler.

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting a virtual one (Xvfb on :77 with openbox)." >&2
  echo "run: take a look with: DISPLAY=:77 import -window root shot.png" >&2
  Xvfb :77 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  export DISPLAY=:77
  sleep 1
  openbox >/dev/null 2>&1 &
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- build/bin/larkfold "$@"
fi
exec build/bin/larkfold "$@"
