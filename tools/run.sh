#!/bin/sh
# Builds the Windows programs and starts Peilwerk under Wine. Without a display
# it runs on Xvfb and saves a screenshot after a few seconds.
set -u
cd "$(dirname "$0")/.."
tools/setup-deps.sh || exit 1
cmake --preset windows >/dev/null && cmake --build --preset windows --target Peilwerk glimmbild || exit 1
RUN=build/windows/wine-run
if [ -z "${DISPLAY:-}" ]; then
    $RUN build/windows/shell/Peilwerk.exe &
    pid=$!
    sleep "${PW_SHOT_DELAY:-5}"
    DISPLAY=$(cat build/windows/.xvfb-display) import -window root build/peilwerk-screenshot.png
    echo "Screenshot: $(pwd)/build/peilwerk-screenshot.png"
    wait $pid
else
    exec $RUN build/windows/shell/Peilwerk.exe
fi
