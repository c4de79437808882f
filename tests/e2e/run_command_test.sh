#!/bin/sh
# The run command as a user without a display meets it: tools/run.sh presses
# Start itself, prints "Screenshot: PATH" with a picture there and a result
# line, and after Ctrl-C (SIGINT to its process group) nothing it started is
# left running. Once against the simulator it starts, once with --device on a
# pseudo-terminal with a simulator behind it, once with that device recorded
# (--record) and the recording evaluated, and the one-line refusal of a
# device that cannot be opened.
#   run_command_test.sh SOURCE_DIR BUILD_DIR SIM
# The runs use a Wine prefix of their own, so they share nothing with the
# other tests of the tree.
set -u
src=$1 build=$2 sim=$3
prefix=$build/run-command-test/wineprefix
work=$(mktemp -d "${TMPDIR:-/tmp}/run-command-test.XXXXXX")
failures=0
simpid=""
runpid=""

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

finish() {
    [ -n "$runpid" ] && kill -KILL "-$runpid" 2>/dev/null
    [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# Processes run.sh started carry its prefix in their environment (run.sh
# exports it, Wine's processes get it as WINEPREFIX); the simulator of the
# device run is this script's own and named by its link.
leftovers() {
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [ "$pid" = $$ ] && continue
        if { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qFx -e "WINEPREFIX=$prefix" -e "PW_WINEPREFIX=$prefix"; then
            echo "$pid $({ tr '\0' ' ' <"$dir/cmdline"; } 2>/dev/null)"
        fi
    done
}

as_foreground='
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])
'

# run NAME [ARG...]: one headless run, ended by SIGINT after its screenshot.
run() {
    name=$1
    shift
    out=$work/$name.out
    shot=$work/$name.png
    start=$(date +%s)
    # A background job of a script starts with Ctrl-C ignored, which its own
    # trap could not undo; a terminal's foreground job starts without.
    env -u DISPLAY PW_RUN_NO_BUILD=1 PW_BUILD_DIR="$build" PW_WINEPREFIX="$prefix" PW_SHOT="$shot" \
        python3 -c "$as_foreground" sh "$src/tools/run.sh" "$@" >"$out" 2>&1 &
    runpid=$!
    i=0
    while ! grep -q '^Peilwerk runs on' "$out" && kill -0 "$runpid" 2>/dev/null && [ $i -lt 900 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    echo "--- $name: output after $(($(date +%s) - start)) s"
    cat "$out"
    line=$(sed -n 's/^Screenshot: //p' "$out")
    [ -n "$line" ] || fail "$name: no Screenshot line"
    [ "$line" = "$shot" ] || fail "$name: screenshot went to '$line', not $shot"
    [ -s "$shot" ] || fail "$name: no picture at $shot"
    grep -q '^Last result line: Mitte: Phase=.*Differenz=.*; Ende: ' "$out" ||
        fail "$name: no result line"
    kill -0 "$runpid" 2>/dev/null || fail "$name: run.sh ended before Ctrl-C"
    kill -INT "-$runpid" 2>/dev/null
    i=0
    while kill -0 "$runpid" 2>/dev/null && [ $i -lt 150 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if kill -0 "$runpid" 2>/dev/null; then
        fail "$name: still running 15 s after Ctrl-C"
        kill -KILL "-$runpid" 2>/dev/null
    else
        echo "--- $name: ended $((i / 10)).$((i % 10)) s after Ctrl-C"
    fi
    wait "$runpid" 2>/dev/null
    runpid=""
    sleep 0.5
    left=$(leftovers)
    [ -z "$left" ] || fail "$name: left running:
$left"
}

run simulator

# A pseudo-terminal with a sensor behind it, as a USB-serial adapter would be.
"$sim" --link "$work/tty" --status "$work/status" --pace line \
    --i bins=8,amp=90 --q bins=8,amp=70,phase=45 >"$work/sim.out" 2>&1 &
simpid=$!
i=0
while [ ! -s "$work/status" ] && [ $i -lt 200 ]; do
    sleep 0.02
    i=$((i + 1))
done
run device --device "$work/tty"
grep -q 'Differenz=4[3-7]\.' "$work/device.out" || fail "device: the result is not the simulator's 45 degrees"

# The same device recorded: the simulator forwards the line and records it,
# and the offline evaluator prints the result line Peilwerk showed last.
run recorded --device "$work/tty" --record "$work/session.pwrec"
ascii() { LC_ALL=C tr -cd '\11\12\40-\176'; }
last=$(sed -n 's/^Last result line: //p' "$work/recorded.out" | ascii)
if "$build/tools/peilwerk_eval/host/peilwerk_eval" "$work/session.pwrec" >"$work/eval.out" 2>"$work/eval.err"; then
    [ -n "$last" ] && ascii <"$work/eval.out" | grep -qFx -e "$last" ||
        fail "recorded: '$last' is not among the evaluator's lines"
else
    fail "recorded: the evaluator refused the recording: $(cat "$work/eval.err")"
fi
kill "$simpid" 2>/dev/null
wait "$simpid" 2>/dev/null
simpid=""

# Devices that cannot be opened: one line, before anything of Wine starts.
for bad in "$work/missing" /etc/hostname; do
    out=$(env -u DISPLAY PW_BUILD_DIR="$build" PW_WINEPREFIX="$prefix" sh "$src/tools/run.sh" --device "$bad" 2>&1)
    rc=$?
    echo "--- --device $bad: rc $rc: $out"
    [ $rc -ne 0 ] || fail "--device $bad was accepted"
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "--device $bad: not one line"
    case $out in "$bad "*) ;; *) fail "--device $bad: the line does not name the device" ;; esac
done

[ $failures -eq 0 ] && echo "run command: all checks passed"
exit $((failures > 0))
