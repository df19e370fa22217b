#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over larkfold's own sources. clang 14 cannot read libstdc++ 12's
# <expected>, so the stand-in of the fuzz build takes its place for the analysis.
# Usage: scripts/tidy.sh BUILD_DIR   (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:?usage: scripts/tidy.sh BUILD_DIR}"
bash scripts/check_callbacks.sh
find platform src \( -name '*.cpp' \) | sort |
  xargs -P2 -n8 clang-tidy -p "$build" --quiet \
    --extra-arg=-isystem"$PWD/tests/fuzz/compat" --extra-arg=-std=c++2b
