#!/bin/sh
# The Wine runner leaves nothing behind that holds a pipe of its caller's.
# A build tool hands each command a pipe besides its output and waits for
# that pipe's end (ninja does so even for a command on the terminal), so a
# wineserver or a Wine service that kept it would keep the build from ever
# returning. The first program of a fresh prefix starts all of them.
#   wine_run_test.sh WINE_RUN PROGRAM.exe [ARG...]
set -u
wine_run=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-test.XXXXXX")
export PW_WINEPREFIX="$work/prefix"
status=0

# The pipe on descriptor 4 of the runner, standard output in a file; the
# reader notes the pipe's end.
{ "$wine_run" "$@" 4>&1 >"$work/out" 2>&1; echo $? >"$work/rc"; } |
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
WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
wait
rm -rf "$work"
[ $status = 0 ] && echo "the caller's pipe ended with the program"
exit $status
