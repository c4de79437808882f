#!/bin/sh
# Runs an end-to-end test program beside a sensor simulator linked as
# COM<n>, with that port registered as a Ports device so that Peilwerk's
# port list offers it; the registration is removed again afterwards, since
# other tests of the prefix expect no ports.
#   with_peilwerk_sim.sh SIM WINE_RUN REGISTER_PORT COM [SIM_OPTION...] -- COMMAND...
set -u
sim=$1 winerun=$2 register=$3 com=$4
shift 4
here=$(dirname "$0")
"$winerun" "$register" remove "COM$com" >/dev/null 2>&1
if ! "$winerun" "$register" add "COM$com" "Radarsensor-Simulator" >/dev/null; then
    echo "COM$com could not be registered as a Ports device" >&2
    exit 1
fi
sh "$here/../sensor/with_sensor_sim.sh" "$sim" "$winerun" "$com" "$@"
rc=$?
"$winerun" "$register" remove "COM$com" >/dev/null 2>&1
exit $rc
