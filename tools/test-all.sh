#!/bin/sh
# Builds everything and runs every test: the native build with sanitizers,
# then the Windows build under Wine, the long end-to-end runs among them
# (shortened; PW_LONG_FULL=1 runs them at full length), then every fuzz
# target for PW_FUZZ_SECONDS (60 by default, all at once). Ends with the
# summaries.
set -u
cd "$(dirname "$0")/.."
tools/setup-deps.sh || exit 1
# The tests declare what they share, so they run on all cores; no test is
# started while the machine is already that busy, since the serial tests
# answer within deadlines of 100 ms.
jobs=$(nproc 2>/dev/null || echo 2)
long_full=OFF
[ "${PW_LONG_FULL:-}" = 1 ] && long_full=ON
status=0
cmake --preset native >/dev/null && cmake --build --preset native || exit 1
cmake --preset windows -DPW_E2E_LONG_FULL=$long_full >/dev/null &&
    cmake --build --preset windows || exit 1
echo "== native tests"
ctest --preset native -j "$jobs" --test-load "$jobs" || status=1
echo "== Windows tests under Wine"
# Wine's X11 driver now and then ends a program with an X error (BadWindow)
# when many processes create and destroy windows on one display at once; a
# test that fails is run once more, and its first failure stays in the log.
ctest --preset windows-all -j "$jobs" --test-load "$jobs" --repeat until-pass:2 || status=1
echo "== fuzzing"
tools/fuzz.sh "${PW_FUZZ_SECONDS:-60}" || status=1
exit $status
