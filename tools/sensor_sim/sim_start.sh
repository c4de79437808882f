# Sourced by the scripts that start the sensor simulator beside a program.

# Prints a fresh directory for the simulator's control FIFO and status file,
# named after $1. The simulator rewrites its status file (a rename) after
# every request, before it takes the next one; on a busy disk one rename has
# taken a second, ten times the program's read time-out, so the files live
# in memory where there is room for them.
sim_work_dir() {
    sim_tmp=${TMPDIR:-/tmp}
    [ -d /dev/shm ] && [ -w /dev/shm ] && sim_tmp=/dev/shm
    mktemp -d "$sim_tmp/$1.XXXXXX"
}

# Waits up to four seconds for the simulator's first status file $1, which
# it writes once its line is up. False when none came.
wait_for_sim_status() {
    sim_wait=0
    while [ ! -s "$1" ] && [ $sim_wait -lt 200 ]; do
        sleep 0.02
        sim_wait=$((sim_wait + 1))
    done
    [ -s "$1" ]
}
