#!/bin/sh
# Makes the README's pictures again: docs/peilwerk.png (Peilwerk measuring
# against the sensor simulator, through tools/run.sh) and docs/glimmbild.png
# (the phosphor demo after its first pictures), each cut to its window and
# kept small. Needs no display: both run on Xvfb displays of their own.
set -u
cd "$(dirname "$0")/.."
BUILD=${PW_BUILD_DIR:-build/windows}
tools/setup-deps.sh || exit 1
cmake --preset windows -B "$BUILD" >/dev/null &&
    cmake --build "$BUILD" --target Peilwerk glimmbild sensor_sim register_port window_remote ||
    exit 1
case $BUILD in
    /*) TREE=$BUILD ;;
    *) TREE=$(pwd)/$BUILD ;;
esac
RUN=$TREE/wine-run
REMOTE=$TREE/tools/window_remote/window_remote.exe
GLIMMBILD=$TREE/phosphor/glimmbild.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/screenshots.XXXXXX")
runpid=""
xvfbpid=""
glpid=""

cleanup() {
    [ -n "$runpid" ] && kill -INT "-$runpid" 2>/dev/null && wait "$runpid" 2>/dev/null
    [ -n "$glpid" ] && "$RUN" "$REMOTE" close "$GLIMMBILD" 3 >/dev/null 2>&1 && wait "$glpid" 2>/dev/null
    [ -n "$xvfbpid" ] && kill "$xvfbpid" 2>/dev/null && wait "$xvfbpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Small files: smaller than on the screen (by $3 per cent) and fewer colours.
shrink() {
    convert "$1" -resize "$3%" -colors 96 -strip "PNG8:$2" && echo "$2: $(wc -c <"$2") bytes"
}

# Peilwerk: the run command, given Ctrl-C once it has taken its picture (a
# background job of a script starts with Ctrl-C ignored, hence python).
env -u DISPLAY PW_RUN_NO_BUILD=1 PW_BUILD_DIR="$BUILD" PW_SHOT="$work/peilwerk.png" \
    python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' sh tools/run.sh >"$work/run.out" 2>&1 &
runpid=$!
i=0
while ! grep -q '^Peilwerk runs on' "$work/run.out" && kill -0 "$runpid" 2>/dev/null && [ $i -lt 1200 ]; do
    sleep 0.1
    i=$((i + 1))
done
cat "$work/run.out"
kill -INT "-$runpid" 2>/dev/null
wait "$runpid" 2>/dev/null
runpid=""
[ -s "$work/peilwerk.png" ] || { echo "no picture of Peilwerk" >&2; exit 1; }
shrink "$work/peilwerk.png" docs/peilwerk.png 80 || exit 1

# glimmbild on a display of its own.
n=150
while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfbpid=$!
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
DISPLAY=":$n"
export DISPLAY
"$RUN" "$GLIMMBILD" >/dev/null 2>&1 &
glpid=$!
rect=$("$RUN" "$REMOTE" rect "$GLIMMBILD" | tr -d '\r')
# Its first pictures take a moment to accumulate.
sleep 3
# shellcheck disable=SC2086
set -- $rect
[ $# -eq 4 ] || { echo "glimmbild showed no window" >&2; exit 1; }
import -window root -crop "${3}x${4}+${1}+${2}" +repage "$work/glimmbild.png" || exit 1
shrink "$work/glimmbild.png" docs/glimmbild.png 50
