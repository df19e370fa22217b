#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds larkfold in its test configuration, runs
# clang-tidy and every test: unit tests, conformance suites, the end-to-end tests in a real X
# session, a ThreadSanitizer build of the threaded units, and the fuzz targets.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh

echo "== formatting (.clang-format)"
find platform src tests bench -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort |
  xargs clang-format --dry-run --Werror

# The builds are CMakePresets.json's. The test configuration differs from the release build in
# two values: updates are signed with the test key (tests/fixtures/keys), whose secret half the
# tests use to sign packages, and WebKit offers its stand-in cameras and microphones, since the
# test machines have none. Every build here turns warnings into errors. ccache speeds up the
# builds where it is installed.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build=build-test
cmake --preset test "${launcher[@]}"
cmake --build --preset test -j2

echo "== clang-tidy (.clang-tidy)"
bash scripts/tidy.sh "$build"

echo "== unit, conformance and end-to-end tests"
ctest --preset test -j2 "$@"

echo "== ThreadSanitizer: the task runtime, the update flow and the menu's update run"
tsan=build-tsan
cmake --preset tsan "${launcher[@]}"
cmake --build --preset tsan -j2
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
# ThreadSanitizer needs the fixed memory layout of a process without address randomisation.
setarch "$(uname -m)" -R "$tsan/tests/unit/shell/shell_tasks_tests"
setarch "$(uname -m)" -R "$tsan/tests/unit/updates/lrk_update_flow_tests"
setarch "$(uname -m)" -R "$tsan/tests/unit/menu/lrk_menu_handler_tests"

echo "== fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake --preset fuzz "${launcher[@]}"
cmake --build --preset fuzz -j2
ctest --preset fuzz
