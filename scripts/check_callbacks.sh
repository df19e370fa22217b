#!/usr/bin/env bash
# Every C callback larkfold hands to GLib, GTK, WebKit or GIO is made by gtk/shell/callback.h,
# whose entry points run the body through guarded(): nothing thrown unwinds into C code. This
# check fails on a callback made any other way: a G_CALLBACK cast, a direct signal connection,
# an idle or timeout source added by hand, a closure made by hand, or a lambda turned into a C
# function pointer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
pattern='G_CALLBACK\(|g_signal_connect|g_idle_add|g_timeout_add|g_cclosure_new|\+\[[^]]*\]\('
if found="$(grep -rnE "$pattern" platform src tests bench --include='*.cpp' --include='*.h' |
  grep -v '^platform/gtk/shell/callback\.\(h\|cpp\):')"; then
  echo "$found"
  echo "C callbacks are made with gtk/shell/callback.h (connect, on_idle, after, when_ready," \
    "callback, entry), not by hand" >&2
  exit 1
fi
# A source that may still be queued is held by gtk/shell/source_id.h, which removes it when its
# owner ends; no code removes one by hand.
if found="$(grep -rn 'g_source_remove' platform src tests bench --include='*.cpp' --include='*.h' |
  grep -v '^platform/gtk/shell/source_id\.h:')"; then
  echo "$found"
  echo "a queued source is held by a gtk::SourceId (gtk/shell/source_id.h), not removed by hand" >&2
  exit 1
fi
echo "callbacks: every C callback goes through gtk/shell/callback.h"
