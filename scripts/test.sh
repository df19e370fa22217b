#!/usr/bin/env bash
# Installs what is needed, builds larkfold in its test configuration and runs every test:
# unit tests, conformance suites, the fuzzer, and the end-to-end tests in a real X session.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh

# The test configuration differs from the release build in one value: updates are signed with
# the test key (tests/fixtures/keys), whose secret half the tests use to sign packages.
build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLRK_UPDATE_PUBKEY="$(base64 -w0 tests/fixtures/keys/test.pub)"
cmake --build "$build" -j2

cd "$build"
ctest --output-on-failure -j2 "$@"
