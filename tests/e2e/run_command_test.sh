#!/bin/sh
# The run command as a user without a display meets it: tools/run.sh presses
# Start itself, prints "Screenshot: PATH" with a picture there and a result
# line, and after Ctrl-C (SIGINT to its process group) Peilwerk is closed
# while its display is still there, and nothing it started is left running.
# Once against the simulator it starts, once with --device on a
# pseudo-terminal with a simulator behind it (pulled out and plugged in
# again while Peilwerk measures on), once with that device recorded
# (--record), the device then going away (the forwarder's line must reach
# the user), and the recording evaluated; and the one-line refusals of a
# device that cannot be opened or is none, and of a recording that is there.
#   run_command_test.sh SOURCE_DIR BUILD_DIR SIM
# The runs use a Wine prefix of their own, so they share nothing with the
# other tests of the tree.
set -u
src=$1 build=$2 sim=$3
. "$src/tools/sensor_sim/sim_start.sh"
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

# run NAME [ARG...]: one headless run, ended by SIGINT after its screenshot;
# $before_ctrl_c, when set, is run just before the SIGINT.
before_ctrl_c=""
kept_server=""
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
    [ -z "$before_ctrl_c" ] || $before_ctrl_c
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
    # Xlib's line when the display goes before the program: Peilwerk then
    # ends without the close that stops its worker and stores the reference.
    ! grep -q 'XIO: *fatal IO error' "$out" || fail "$name: the display ended before Peilwerk"
    sleep 0.5
    [ -n "$kept_server" ] && return
    left=$(leftovers)
    [ -z "$left" ] || fail "$name: left running:
$left"
}

run simulator

# A pseudo-terminal with a sensor behind it, as a USB-serial adapter would be.
"$sim" --link "$work/tty" --status "$work/status" --control "$work/ctl" --pace line \
    --i bins=8,amp=90 --q bins=8,amp=70,phase=45 >"$work/sim.out" 2>&1 &
simpid=$!
wait_for_sim_status "$work/status"
# Wine runs a rate without a Linux constant at 38400 on the device; the
# simulator's forwarder sets any rate the protocol asks for, so it sits
# between device and program in every session. Then the adapter is pulled
# out and plugged in again: the forwarder waits for it, Peilwerk for its
# port, and the measurement goes on by itself.
peilwerk_log() {
    env PW_WINEPREFIX="$prefix" "$build/wine-run" "$build/tools/window_remote/window_remote.exe" \
        log "$build/shell/Peilwerk.exe" | tr -d '\r'
}
wait_for_output() {
    i=0
    while ! grep -q "$1" "$work/device.out" && [ $i -lt 100 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    grep -q "$1" "$work/device.out" || fail "device: no '$1'"
}
pull_and_replug() {
    readlink -f "$prefix/dosdevices/com3" >"$work/device.com3"
    echo unplug >"$work/ctl"
    wait_for_output 'the device is gone.*waiting for it'
    sleep 1
    echo plug >"$work/ctl"
    wait_for_output 'the device is back'
    i=0
    while ! peilwerk_log | sed -n '/^Verbindung zu COM3 wieder da$/,$p' | grep -q '^Mitte: ' &&
        [ $i -lt 50 ]; do
        sleep 0.2
        i=$((i + 1))
    done
    peilwerk_log >"$work/device.log"
    echo "--- device: Peilwerk's log after the adapter was back"
    grep -v '^Mitte: ' "$work/device.log"
    grep -q '^Verbindung zu COM3 verloren (Fehler [0-9]*), warte auf den Sensor' "$work/device.log" ||
        fail "device: Peilwerk did not say the line was lost"
    sed -n '/^Verbindung zu COM3 wieder da$/,$p' "$work/device.log" | grep -q '^Mitte: ' ||
        fail "device: no result line after the adapter was back"
}
before_ctrl_c=pull_and_replug
run device --device "$work/tty"
before_ctrl_c=""
grep -q 'Differenz=4[3-7]\.' "$work/device.out" || fail "device: the result is not the simulator's 45 degrees"
[ "$(cat "$work/device.com3")" != "$(readlink -f "$work/tty")" ] ||
    fail "device: COM3 is the device itself, not the forwarder"

# The same device recorded: the simulator forwards the line and records it,
# and the offline evaluator prints the result line Peilwerk showed last.
# Before Ctrl-C the device goes away, and the forwarder's line about it
# must be in the run's output.
lose_device() {
    kill "$simpid" 2>/dev/null
    wait "$simpid" 2>/dev/null
    simpid=""
    i=0
    while ! grep -q 'the device is gone' "$work/recorded.out" && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
}
before_ctrl_c=lose_device
run recorded --device "$work/tty" --record "$work/session.pwrec"
before_ctrl_c=""
grep -q "^sensor_sim: $work/tty: the device is gone" "$work/recorded.out" ||
    fail "recorded: the simulator's line about the lost device was not shown"
ascii() { LC_ALL=C tr -cd '\11\12\40-\176'; }
last=$(sed -n 's/^Last result line: //p' "$work/recorded.out" | ascii)
if "$build/tools/peilwerk_eval/host/peilwerk_eval" "$work/session.pwrec" >"$work/eval.out" 2>"$work/eval.err"; then
    [ -n "$last" ] && ascii <"$work/eval.out" | grep -qFx -e "$last" ||
        fail "recorded: '$last' is not among the evaluator's lines"
else
    fail "recorded: the evaluator refused the recording: $(cat "$work/eval.err")"
fi

# Devices that cannot be opened or are no serial line: one line, before
# anything of Wine starts.
for bad in "$work/missing" /etc/hostname /dev/null; do
    out=$(env -u DISPLAY PW_BUILD_DIR="$build" PW_WINEPREFIX="$prefix" sh "$src/tools/run.sh" --device "$bad" 2>&1)
    rc=$?
    echo "--- --device $bad: rc $rc: $out"
    [ $rc -ne 0 ] || fail "--device $bad was accepted"
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "--device $bad: not one line"
    case $out in "$bad "*) ;; *) fail "--device $bad: the line does not name the device" ;; esac
done

# A wineserver that ran before run.sh belongs to someone else (a test run
# of the same tree, say): run.sh leaves it running.
prefix_server() {
    for dir in /proc/[0-9]*; do
        case $(cat "$dir/comm" 2>/dev/null) in wineserver*) ;; *) continue ;; esac
        { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qFx "WINEPREFIX=$prefix" && return 0
    done
    return 1
}
WINEPREFIX=$prefix wineserver -p
kept_server=1
run server_there
kept_server=""
prefix_server || fail "server_there: the wineserver that ran before run.sh was stopped"
WINEPREFIX=$prefix wineserver -k 2>/dev/null
WINEPREFIX=$prefix wineserver -w 2>/dev/null

# refused CODE ARG...: run.sh refuses the arguments with one line and the
# exit code (any but 0 for "x") before anything of Wine starts.
refused() {
    code=$1
    shift
    out=$(env -u DISPLAY PW_BUILD_DIR="$build" PW_WINEPREFIX="$prefix" sh "$src/tools/run.sh" "$@" 2>&1)
    rc=$?
    echo "--- $*: rc $rc: $out"
    if [ "$code" = x ]; then
        [ $rc -ne 0 ] || fail "$* was accepted"
    else
        [ $rc -eq "$code" ] || fail "$*: exit code $rc, not $code"
    fi
    [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "$*: not one line"
}

# An empty device name is refused rather than taken as "no device".
refused 2 --device=
refused 2 --device ""

# A recording that is there is not replaced, also when the device is bad.
printf 'earlier' >"$work/existing.pwrec"
refused x --record "$work/existing.pwrec"
refused x --device /dev/null --record "$work/existing.pwrec"
[ "$(cat "$work/existing.pwrec")" = earlier ] || fail "the recording that was there changed"

[ $failures -eq 0 ] && echo "run command: all checks passed"
exit $((failures > 0))
