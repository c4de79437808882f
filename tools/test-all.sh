#!/bin/sh
# Builds everything and runs every test: the native build with sanitizers,
# then the Windows build under Wine, then every fuzz target for
# PW_FUZZ_SECONDS (60 by default, all at once). Ends with the summaries.
set -u
cd "$(dirname "$0")/.."
tools/setup-deps.sh || exit 1
status=0
cmake --preset native >/dev/null && cmake --build --preset native || exit 1
cmake --preset windows >/dev/null && cmake --build --preset windows || exit 1
echo "== native tests"
ctest --preset native || status=1
echo "== Windows tests under Wine"
ctest --preset windows || status=1
tools/fuzz.sh "${PW_FUZZ_SECONDS:-60}" || status=1
exit $status
