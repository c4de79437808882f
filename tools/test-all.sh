#!/bin/sh
# Builds everything and runs every test: the native build with sanitizers,
# then the Windows build under Wine, the long end-to-end runs among them
# (shortened; PW_LONG_FULL=1 runs them at full length), then every fuzz
# target for PW_FUZZ_SECONDS (60 by default, all at once). Ends with the
# summaries and the tests that passed only on their retry, and leaves no
# wineserver or Xvfb of its own running.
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
tree=$(pwd)/build/windows

# A prefix's wineserver: the server process that has it as its WINEPREFIX
# (where its socket lies is up to Wine).
server_running() {
    for p in /proc/[0-9]*; do
        case $(cat "$p/comm" 2>/dev/null) in wineserver*) ;; *) continue ;; esac
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "WINEPREFIX=$1" && return 0
    done
    return 1
}

# The Xvfb that the Wine runner started for the tree, when it still runs.
tree_display_pid() {
    d=$(cat "$tree/.xvfb-display" 2>/dev/null) || return 1
    pid=$(tr -dc 0-9 2>/dev/null <"/tmp/.X${d#:}-lock")
    [ -n "$pid" ] && [ -d "/proc/$pid" ] && echo "$pid"
}

tree_prefixes() {
    find "$tree" -maxdepth 4 -name system.reg 2>/dev/null | while read -r reg; do
        dirname "$reg"
    done
}

# What ran before stays; the lingering wineservers and the display that
# the tests started go with the run, however it ends.
servers_before=""
for prefix in $(tree_prefixes); do
    server_running "$prefix" && servers_before="$servers_before $prefix "
done
display_before=$(tree_display_pid)
stop_started() {
    for prefix in $(tree_prefixes); do
        case "$servers_before" in *" $prefix "*) continue ;; esac
        server_running "$prefix" && WINEPREFIX=$prefix wineserver -k 2>/dev/null
    done
    pid=$(tree_display_pid)
    if [ -n "$pid" ] && [ "$pid" != "$display_before" ]; then
        kill "$pid" 2>/dev/null
        rm -f "$tree/.xvfb-display"
    fi
}
trap stop_started EXIT
trap 'exit 130' INT TERM

cmake --preset native >/dev/null && cmake --build --preset native || exit 1
cmake --preset windows -DPW_E2E_LONG_FULL=$long_full >/dev/null &&
    cmake --build --preset windows || exit 1
echo "== native tests"
ctest --preset native -j "$jobs" --test-load "$jobs" || status=1
echo "== Windows tests under Wine"
# Wine's X11 driver now and then ends a program with an X error (BadWindow)
# when many processes create and destroy windows on one display at once; a
# test that fails is run once more, its first failure stays in the log, and
# the tests that passed only then are named at the end.
failed_log=$tree/Testing/Temporary/LastTestsFailed.log
retried=""
if ! ctest --preset windows-all -j "$jobs" --test-load "$jobs"; then
    first=$(cut -d: -f2- "$failed_log" 2>/dev/null)
    echo "== Windows tests that failed, once more"
    # A rerun that passes leaves the list of failures as it was.
    if ctest --preset windows-all -j "$jobs" --test-load "$jobs" --rerun-failed; then
        retried=$(echo $first)
    else
        status=1
        for name in $first; do
            grep -qx "[0-9]*:$name" "$failed_log" || retried="${retried:+$retried }$name"
        done
    fi
fi
echo "== fuzzing"
tools/fuzz.sh "${PW_FUZZ_SECONDS:-60}" || status=1
if [ -n "$retried" ]; then
    echo "== passed only on their retry: $retried"
fi
exit $status
