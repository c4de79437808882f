#!/bin/sh
# Runs a test command beside a fresh sensor simulator whose pseudo-terminal is
# linked as COM<n> in the Wine prefix of the build tree.
#   with_sensor_sim.sh SIM WINE_RUN COM [SIM_OPTION...] -- COMMAND...
# The command finds the simulator through PW_SENSOR_SIM_PORT (the COM number),
# PW_SENSOR_SIM_CTL (control FIFO) and PW_SENSOR_SIM_STATUS (status file).
set -u
sim=$1 winerun=$2 com=$3
shift 3
simargs=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    simargs="$simargs $1"
    shift
done
[ $# -gt 0 ] && shift

prefix=${PW_WINEPREFIX:-$(dirname "$winerun")/wineprefix}
# The runner creates the prefix on first use; the link must go into a
# complete one.
[ -f "$prefix/system.reg" ] || "$winerun" --version >/dev/null 2>&1
mkdir -p "$prefix/dosdevices"

. "$(dirname "$0")/../../tools/sensor_sim/sim_start.sh"
work=$(sim_work_dir sensor-sim)
link="$prefix/dosdevices/com$com"
# shellcheck disable=SC2086
"$sim" --link "$link" --control "$work/ctl" --status "$work/status" $simargs >"$work/sim.out" 2>&1 &
simpid=$!
if ! wait_for_sim_status "$work/status"; then
    echo "sensor simulator did not start:" >&2
    cat "$work/sim.out" >&2
    kill "$simpid" 2>/dev/null
    rm -rf "$work"
    exit 1
fi

PW_SENSOR_SIM_PORT=$com PW_SENSOR_SIM_CTL="$work/ctl" PW_SENSOR_SIM_STATUS="$work/status" \
    PW_SENSOR_SIM_DIR="$work" "$@"
rc=$?
kill "$simpid" 2>/dev/null
wait "$simpid" 2>/dev/null
if [ $rc -ne 0 ] && [ -s "$work/sim.out" ]; then
    echo "--- sensor simulator output" >&2
    cat "$work/sim.out" >&2
fi
rm -rf "$work"
exit $rc
