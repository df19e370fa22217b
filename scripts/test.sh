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

# The test configuration differs from the release build in two values: updates are signed with
# the test key (tests/fixtures/keys), whose secret half the tests use to sign packages, and WebKit
# offers its stand-in cameras and microphones, since the test machines have none.
pubkey="$(base64 -w0 tests/fixtures/keys/test.pub)"
build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLRK_UPDATE_PUBKEY="$pubkey" \
  -DLRK_STAND_IN_CAPTURE_DEVICES=ON -DLRK_WERROR=ON
cmake --build "$build" -j2

echo "== clang-tidy (.clang-tidy)"
bash scripts/tidy.sh "$build"

echo "== unit, conformance and end-to-end tests"
(cd "$build" && ctest --output-on-failure -j2 "$@")

echo "== ThreadSanitizer: the task runtime, the update flow and the menu's update run"
tsan=build-tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLRK_SANITIZE=thread \
  -DLRK_UPDATE_PUBKEY="$pubkey"
cmake --build "$tsan" -j2 --target shell_tasks_tests lrk_update_flow_tests lrk_menu_handler_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
# ThreadSanitizer needs the fixed memory layout of a process without address randomisation.
setarch "$(uname -m)" -R "$tsan/tests/unit/shell/shell_tasks_tests"
setarch "$(uname -m)" -R "$tsan/tests/unit/updates/lrk_update_flow_tests"
setarch "$(uname -m)" -R "$tsan/tests/unit/menu/lrk_menu_handler_tests"

echo "== fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)"
fuzz=build-fuzz
CXX=clang++ cmake -S tests/fuzz -B "$fuzz" -G Ninja
cmake --build "$fuzz" -j2
(cd "$fuzz" && ctest --output-on-failure)
