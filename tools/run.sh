#!/bin/sh
# Builds the Windows programs and starts Peilwerk under Wine. COM3 of the Wine
# prefix is the sensor simulator (a moving target at 8 bins), or with
# --device PATH a real serial device such as /dev/ttyUSB0. Without a display
# it runs on Xvfb and saves a screenshot after a few seconds.
set -u
usage() {
    echo "usage: tools/run.sh [--device /dev/ttyUSB0]"
}
device=""
while [ $# -gt 0 ]; do
    case $1 in
        --device) [ $# -ge 2 ] || { usage >&2; exit 2; }; device=$2; shift 2 ;;
        --device=*) device=${1#--device=}; shift ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
tools/setup-deps.sh || exit 1
# PW_BUILD_DIR lets a second tree be used, so a run does not disturb a build.
BUILD=${PW_BUILD_DIR:-build/windows}
cmake --preset windows -B "$BUILD" >/dev/null &&
    cmake --build "$BUILD" --target Peilwerk glimmbild sensor_sim || exit 1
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
    [ -n "$device" ] && [ -L "$LINK" ] && rm -f "$LINK"
    [ -n "$work" ] && rm -rf "$work"
    work=""
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The link has to go into a complete prefix.
"$RUN" --version >/dev/null 2>&1
mkdir -p "$PREFIX/dosdevices"

if [ -n "$device" ]; then
    [ -c "$device" ] || { echo "$device is no character device" >&2; exit 1; }
    ln -sfn "$device" "$LINK"
    name="Serielle Schnittstelle ($device)"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/peilwerk-sim.XXXXXX")
    "$SIM" --link "$LINK" --status "$work/status" --control "$work/ctl" --pace line \
        --i bins=8,amp=90,noise=1.5 --q bins=8,amp=80,phase=30,noise=1.5 --drift 2 \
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
