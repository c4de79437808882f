#!/bin/sh
# Builds the Windows programs and starts Peilwerk under Wine. COM3 of the Wine
# prefix is the sensor simulator (a moving target at 8 bins), or with
# --device PATH a real serial device such as /dev/ttyUSB0, whose line the
# simulator forwards. With --record FILE the simulator writes every block it
# serves, or the real sensor's blocks it forwards, to FILE, which must not be
# there yet. With --adapter-latency MS the simulator's answers reach COM3 as
# through a USB-serial adapter whose latency timer is MS milliseconds (16 by
# default in the adapters' drivers). The simulator's messages go to the
# terminal.
#
# With a display the user presses Start. Without one, Peilwerk runs on an
# Xvfb display of its own: the script presses Start itself, waits for the
# first result lines, saves a screenshot ("Screenshot: PATH") and prints the
# last result line. Either way it runs until Peilwerk ends or Ctrl-C, and then
# closes Peilwerk, stops the simulator and the port registration, and
# whatever it started for them, the display last, so that nothing is left
# running.
#
# Environment: PW_BUILD_DIR (build tree, default build/windows), PW_WINEPREFIX
# (Wine prefix, default the tree's), PW_SHOT (screenshot file), PW_RUN_NO_BUILD.
set -u
usage() {
    echo "usage: tools/run.sh [--device /dev/ttyUSB0] [--record FILE] [--adapter-latency MS]"
}
device=""
device_given=""
record=""
latency=""
# Options take their value as the next word or after "=".
while [ $# -gt 0 ]; do
    option=$1
    value=""
    case $option in
        --*=*) value=${option#*=}; option=${option%%=*} ;;
        --device | --record | --adapter-latency)
            [ $# -ge 2 ] || { usage >&2; exit 2; }
            value=$2
            shift
            ;;
    esac
    shift
    case $option in
        --device) device=$value device_given=1 ;;
        --record) record=$value ;;
        --adapter-latency) latency=$value ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done

# A device that cannot be opened is reported before anything is built or
# started. The open does not wait for a carrier and takes no controlling tty.
# Only a terminal device takes a serial line's settings: /dev/null and the
# like would open and then answer nothing.
device_problem() {
    [ -e "$1" ] || { echo "$1 does not exist (is the adapter plugged in?)"; return; }
    [ -c "$1" ] || { echo "$1 is no character device"; return; }
    if command -v python3 >/dev/null 2>&1; then
        python3 - "$1" <<'EOF'
import errno, os, sys
try:
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty = os.isatty(fd)
    os.close(fd)
    if not tty:
        print("%s is no terminal device, so no serial line (such as /dev/ttyUSB0)" % sys.argv[1])
except OSError as e:
    hint = ""
    if e.errno in (errno.EACCES, errno.EPERM):
        hint = " (add yourself to the group dialout: sudo usermod -aG dialout $USER, then log in again)"
    print("%s cannot be opened: %s%s" % (sys.argv[1], e.strerror, hint))
EOF
    elif [ ! -r "$1" ] || [ ! -w "$1" ]; then
        echo "$1 cannot be opened: Permission denied (add yourself to the group dialout:" \
            "sudo usermod -aG dialout \$USER, then log in again)"
    elif ! stty -F "$1" >/dev/null 2>&1; then
        echo "$1 is no terminal device, so no serial line (such as /dev/ttyUSB0)"
    fi
}
# An empty name would quietly mean the simulator.
if [ -n "$device_given" ] && [ -z "$device" ]; then
    echo "--device needs the path of a serial device, such as /dev/ttyUSB0" >&2
    exit 2
fi
# A real device comes through its own adapter.
if [ -n "$device" ] && [ -n "$latency" ]; then
    echo "--adapter-latency simulates an adapter; it does not go with --device" >&2
    exit 2
fi
if [ -n "$device" ]; then
    # The link into the prefix is made after the change of directory below.
    case $device in /*) ;; *) device=$(pwd)/$device ;; esac
    problem=$(device_problem "$device")
    [ -z "$problem" ] || { echo "$problem" >&2; exit 1; }
fi

# The recording is named from where the command was given. A recording
# never replaces a file that is there.
case $record in
    "" | /*) ;;
    *) record=$(pwd)/$record ;;
esac
if [ -n "$record" ] && { [ -e "$record" ] || [ -L "$record" ]; }; then
    echo "$record exists; a recording does not replace it (remove it or name another file)" >&2
    exit 1
fi
cd "$(dirname "$0")/.."
# PW_BUILD_DIR lets a second tree be used, so a run does not disturb a build.
BUILD=${PW_BUILD_DIR:-build/windows}
# PW_RUN_NO_BUILD=1 takes the tree as it is (the test of this script runs
# inside a test run of the tree).
if [ -z "${PW_RUN_NO_BUILD:-}" ]; then
    tools/setup-deps.sh || exit 1
    cmake --preset windows -B "$BUILD" >/dev/null &&
        cmake --build "$BUILD" --target Peilwerk glimmbild sensor_sim peilwerk_eval register_port window_remote ||
        exit 1
fi

case $BUILD in
    /*) TREE=$BUILD ;;
    *) TREE=$(pwd)/$BUILD ;;
esac
RUN=$TREE/wine-run
PREFIX=${PW_WINEPREFIX:-$TREE/wineprefix}
export PW_WINEPREFIX="$PREFIX"
LINK=$PREFIX/dosdevices/com3
SIM=$TREE/tools/sensor_sim/host/sensor_sim
REGISTER=$TREE/tools/register_port/register_port.exe
REMOTE=$TREE/tools/window_remote/window_remote.exe
PEILWERK=$TREE/shell/Peilwerk.exe
simpid=""
pwpid=""
xvfbpid=""
work=""
registered=""
ownserver=""

# The prefix's wineserver: the server process that has it as its
# WINEPREFIX (where its socket lies is up to Wine: Debian's puts it in a
# folder of a random name).
server_running() {
    for p in /proc/[0-9]*; do
        case $(cat "$p/comm" 2>/dev/null) in wineserver*) ;; *) continue ;; esac
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx "WINEPREFIX=$PREFIX" && return 0
    done
    return 1
}

# An Xvfb display of this run's own; its number is the first free one.
start_xvfb() {
    n=150
    while [ $n -lt 250 ]; do
        if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            # A session of its own: Ctrl-C on the terminal must not end the
            # display before Peilwerk, which cleanup closes first.
            setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
            xvfbpid=$!
            i=0
            while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 100 ] && kill -0 "$xvfbpid" 2>/dev/null; do
                sleep 0.05
                i=$((i + 1))
            done
            if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfbpid" 2>/dev/null; then
                DISPLAY=":$n"
                export DISPLAY
                return 0
            fi
            kill "$xvfbpid" 2>/dev/null
            wait "$xvfbpid" 2>/dev/null
            xvfbpid=""
        fi
        n=$((n + 1))
    done
    echo "no Xvfb display could be started" >&2
    return 1
}

# Ends Peilwerk as its close box does, so that it stops its worker; a program
# that does not go within a few seconds is ended with its Wine process group.
stop_peilwerk() {
    [ -n "$pwpid" ] || return 0
    if kill -0 "$pwpid" 2>/dev/null; then
        "$RUN" "$REMOTE" close "$PEILWERK" 3 >/dev/null 2>&1
        i=0
        while kill -0 "$pwpid" 2>/dev/null && [ $i -lt 40 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        kill -TERM "-$pwpid" 2>/dev/null
    fi
    wait "$pwpid" 2>/dev/null
    pwpid=""
}

cleanup() {
    trap '' INT TERM
    stop_peilwerk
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
    # Wine's own background processes end with the server; one that was
    # running before belongs to someone else and stays.
    if [ -n "$ownserver" ]; then
        WINEPREFIX=$PREFIX wineserver -k >/dev/null 2>&1
        WINEPREFIX=$PREFIX wineserver -w >/dev/null 2>&1
    fi
    if [ -n "$xvfbpid" ]; then
        kill "$xvfbpid" 2>/dev/null
        wait "$xvfbpid" 2>/dev/null
    fi
    [ -n "$work" ] && rm -rf "$work"
    work=""
}
trap cleanup EXIT
trap 'exit 130' INT TERM

headless=""
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    start_xvfb || exit 1
fi
server_running || ownserver=1
# The link has to go into a complete prefix.
"$RUN" --version >/dev/null 2>&1
mkdir -p "$PREFIX/dosdevices"

# A device is never linked as COM3 itself: Wine would run the rates Linux has
# no constant for (74880, 320400, 576000) at 38400. The simulator's forwarder
# sits between and sets the device to any rate the protocol asks for.
{
    . tools/sensor_sim/sim_start.sh
    work=$(sim_work_dir peilwerk-sim)
    if [ -n "$device" ]; then
        set -- --device "$device"
    else
        set -- --pace line --i bins=8,amp=90,noise=1.5 --q bins=8,amp=80,phase=30,noise=1.5 --drift 2
    fi
    [ -n "$record" ] && set -- "$@" --record "$record"
    [ -n "$latency" ] && set -- "$@" --adapter-latency "$latency"
    # Its messages (a failed write, a device that went away) go to the
    # terminal as they come; the pty's name is read from its output.
    "$SIM" --link "$LINK" --status "$work/status" --control "$work/ctl" "$@" \
        >"$work/sim.out" &
    simpid=$!
    wait_for_sim_status "$work/status" || { echo "sensor simulator did not start:" >&2; cat "$work/sim.out" >&2; exit 1; }
    pty=$(sed -n 's/^pty //p' "$work/sim.out")
    if [ -n "$device" ]; then
        echo "$device on COM3, forwarded by the sensor simulator ($pty)"
    else
        echo "Sensor simulator on COM3 ($pty)"
    fi
    name="Radarsensor-Simulator"
    [ -n "$device" ] && name="Serielle Schnittstelle ($device)"
    [ -n "$record" ] && echo "Recording to $record; evaluate it with" \
        "$TREE/tools/peilwerk_eval/host/peilwerk_eval $record"
}
"$RUN" "$REGISTER" remove COM3 >/dev/null 2>&1
if "$RUN" "$REGISTER" add COM3 "$name" >/dev/null; then
    registered=1
else
    echo "COM3 could not be registered as a Ports device" >&2
fi

# Peilwerk gets a process group of its own: the shell's background jobs
# ignore Ctrl-C, and the group reaches the Wine process behind wine-run.
setsid "$RUN" "$PEILWERK" &
pwpid=$!

if [ -n "$headless" ]; then
    # Nobody can press Start on a display nobody sees.
    "$RUN" "$REMOTE" start "$PEILWERK" | tr -d '\r' >&2
    result=$("$RUN" "$REMOTE" results "$PEILWERK" 3 60)
    rc=$?
    result=$(printf '%s\n' "$result" | tr -d '\r')
    if [ $rc -ne 0 ]; then
        printf '%s\n' "$result" >&2
        result=""
    fi
    # An axis shrinks onto its data a second after its last update (the
    # gate windows' axis starts at 0 … 10); give the plot that second and
    # one more curve post to paint the fitted axes.
    sleep 1.3
    shot=$(pwd)/build/peilwerk-screenshot.png
    [ "$BUILD" = build/windows ] || shot=$TREE/peilwerk-screenshot.png
    shot=${PW_SHOT:-$shot}
    case $shot in /*) ;; *) shot=$(pwd)/$shot ;; esac
    # The picture shows the dialog alone; the screen around it is empty.
    crop=""
    rect=$("$RUN" "$REMOTE" rect "$PEILWERK" | tr -d '\r')
    # shellcheck disable=SC2086
    if [ -n "$rect" ] && set -- $rect && [ $# -eq 4 ]; then
        x=$1 y=$2 w=$3 h=$4
        [ "$x" -ge 0 ] || { w=$((w + x)); x=0; }
        [ "$y" -ge 0 ] || { h=$((h + y)); y=0; }
        [ "$w" -gt 0 ] && [ "$h" -gt 0 ] && crop="${w}x${h}+${x}+${y}"
    fi
    if [ -n "$crop" ]; then
        import -window root -crop "$crop" +repage "$shot" || exit 1
    else
        import -window root "$shot" || exit 1
    fi
    echo "Screenshot: $shot"
    if [ -n "$result" ]; then
        echo "Last result line: $result"
    else
        echo "No result lines: Peilwerk did not measure (see its log pane in the screenshot)"
    fi
    echo "Peilwerk runs on until Ctrl-C."
fi
wait "$pwpid"
pwpid=""
