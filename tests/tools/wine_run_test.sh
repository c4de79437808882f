#!/bin/sh
# The Wine runner leaves nothing behind that holds a pipe of its caller's.
# A build tool hands each command a pipe besides its output and waits for
# that pipe's end (ninja does so even for a command on the terminal), and a
# test driver waits for the end of its test's output, so a wineserver, a
# Wine service or an Xvfb that kept one would keep them from ever returning.
# The first program of a fresh prefix starts all of them: the runner is run
# as a copy of its own, on a prefix and a display of its own.
#   wine_run_test.sh WINE_RUN PROGRAM.exe [ARG...]
# PROGRAM.exe must refuse an unknown option with its usage on standard error.
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-test.XXXXXX")
sed "s|^BUILD_DIR=.*|BUILD_DIR='$work'|" "$1" >"$work/wine-run"
wine_run="$work/wine-run"
shift
export PW_WINEPREFIX="$work/prefix"
unset DISPLAY
status=0

# The pipe on descriptor 4 of the runner, standard output in a file; the
# reader notes the pipe's end.
{ sh "$wine_run" "$@" 4>&1 >"$work/out" 2>&1; echo $? >"$work/rc"; } |
    { cat >/dev/null; touch "$work/eof"; } &
# Up to a minute for the program, then five seconds for the pipe's end.
waited=0
while [ ! -f "$work/rc" ] && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
waited=0
while [ -f "$work/rc" ] && [ ! -f "$work/eof" ] && [ $waited -lt 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
if [ ! -f "$work/rc" ]; then
    echo "FAIL: the program did not end within a minute" >&2
    status=1
elif [ "$(cat "$work/rc")" != 0 ]; then
    echo "FAIL: the program ended with $(cat "$work/rc"):" >&2
    cat "$work/out" >&2
    status=1
elif [ ! -f "$work/eof" ]; then
    echo "FAIL: the program ended, but its caller's pipe was still held open by:" >&2
    for p in /proc/[0-9]*; do
        if tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "WINEPREFIX=$work/prefix"; then
            printf '  %s\n' "$(tr '\0' ' ' <"$p/cmdline")" >&2
        fi
    done
    status=1
fi
# What the program writes to standard error reaches the caller's standard
# error, apart from its output: the program refuses an unknown option there.
sh "$wine_run" "$1" --no-such-option >"$work/out" 2>"$work/err"
if ! grep -q usage "$work/err" || grep -q usage "$work/out"; then
    echo "FAIL: the program's standard error did not reach the caller's; it had:" >&2
    cat "$work/err" >&2
    status=1
fi
WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
if d=$(cat "$work/.xvfb-display" 2>/dev/null); then
    pid=$(tr -dc 0-9 2>/dev/null <"/tmp/.X${d#:}-lock")
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
fi
wait
rm -rf "$work"
[ $status = 0 ] && echo "the caller's pipe ended with the program"
exit $status
