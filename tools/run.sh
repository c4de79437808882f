#!/bin/sh
# Builds the Windows programs and starts Peilwerk under Wine. COM3 of the Wine
# prefix is the sensor simulator (a moving target at 8 bins), or with
# --device PATH a real serial device such as /dev/ttyUSB0. With --record FILE
# the simulator writes every block it serves to FILE; with both it forwards
# the line to the device and records the real sensor's blocks. Without a
# display it runs on Xvfb and saves a screenshot after a few seconds.
set -u
usage() {
    echo "usage: tools/run.sh [--device /dev/ttyUSB0] [--record FILE]"
}
device=""
record=""
while [ $# -gt 0 ]; do
    case $1 in
        --device) [ $# -ge 2 ] || { usage >&2; exit 2; }; device=$2; shift 2 ;;
        --device=*) device=${1#--device=}; shift ;;
        --record) [ $# -ge 2 ] || { usage >&2; exit 2; }; record=$2; shift 2 ;;
        --record=*) record=${1#--record=}; shift ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
# The recording is named from where the command was given.
case $record in
    "" | /*) ;;
    *) record=$(pwd)/$record ;;
esac
cd "$(dirname "$0")/.."
tools/setup-deps.sh || exit 1
# PW_BUILD_DIR lets a second tree be used, so a run does not disturb a build.
BUILD=${PW_BUILD_DIR:-build/windows}
cmake --preset windows -B "$BUILD" >/dev/null &&
    cmake --build "$BUILD" --target Peilwerk glimmbild sensor_sim peilwerk_eval || exit 1
# The port registration tool may not be there yet; without it the port list,
# which shows the Ports devices of the prefix, may not offer COM3.
cmake --build "$BUILD" --target register_port >/dev/null 2>&1 || true

RUN=$BUILD/wine-run
PREFIX=$BUILD/wineprefix
LINK=$PREFIX/dosdevices/com3
SIM=$BUILD/tools/sensor_sim/host/sensor_sim
REGISTER=$BUILD/tools/register_port/register_port.exe
simpid=""
work=""
registered=""

cleanup() {
    # Tests of the same prefix expect no Ports devices.
    if [ -n "$registered" ]; then
        "$RUN" "$REGISTER" remove COM3 >/dev/null 2>&1
        registered=""
    fi
    if [ -n "$simpid" ]; then
        kill "$simpid" 2>/dev/null
        wait "$simpid" 2>/dev/null
        simpid=""
    fi
    [ -n "$device" ] && [ -z "$record" ] && [ -L "$LINK" ] && rm -f "$LINK"
    [ -n "$work" ] && rm -rf "$work"
    work=""
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The link has to go into a complete prefix.
"$RUN" --version >/dev/null 2>&1
mkdir -p "$PREFIX/dosdevices"

[ -n "$device" ] && { [ -c "$device" ] || { echo "$device is no character device" >&2; exit 1; }; }
if [ -n "$device" ] && [ -z "$record" ]; then
    ln -sfn "$device" "$LINK"
    name="Serielle Schnittstelle ($device)"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/peilwerk-sim.XXXXXX")
    if [ -n "$device" ]; then
        set -- --device "$device"
    else
        set -- --pace line --i bins=8,amp=90,noise=1.5 --q bins=8,amp=80,phase=30,noise=1.5 --drift 2
    fi
    [ -n "$record" ] && set -- "$@" --record "$record"
    "$SIM" --link "$LINK" --status "$work/status" --control "$work/ctl" "$@" \
        >"$work/sim.out" 2>&1 &
    simpid=$!
    i=0
    while [ ! -s "$work/status" ] && [ $i -lt 200 ]; do
        sleep 0.02
        i=$((i + 1))
    done
    [ -s "$work/status" ] || { echo "sensor simulator did not start:" >&2; cat "$work/sim.out" >&2; exit 1; }
    echo "Sensor simulator on COM3 ($(sed -n 's/^pty //p' "$work/sim.out"))"
    name="Radarsensor-Simulator"
    [ -n "$device" ] && name="Serielle Schnittstelle ($device)"
    [ -n "$record" ] && echo "Recording to $record; evaluate it with" \
        "$(pwd)/$BUILD/tools/peilwerk_eval/host/peilwerk_eval $record"
fi
if [ -f "$REGISTER" ]; then
    "$RUN" "$REGISTER" remove COM3 >/dev/null 2>&1
    if "$RUN" "$REGISTER" add COM3 "$name" >/dev/null; then
        registered=1
    else
        echo "COM3 could not be registered as a Ports device" >&2
    fi
fi

if [ -z "${DISPLAY:-}" ]; then
    "$RUN" "$BUILD/shell/Peilwerk.exe" &
    pid=$!
    sleep "${PW_SHOT_DELAY:-5}"
    shot=build/peilwerk-screenshot.png
    [ "$BUILD" = build/windows ] || shot=$BUILD/peilwerk-screenshot.png
    DISPLAY=$(cat "$BUILD/.xvfb-display") import -window root "$shot"
    echo "Screenshot: $(pwd)/$shot"
    wait $pid
else
    "$RUN" "$BUILD/shell/Peilwerk.exe"
fi
