#!/bin/sh
# Builds the libFuzzer targets of tests/fuzz with clang in build/fuzz and
# runs every one of them at the same time for SECONDS (default 60), starting
# from its seed corpus in tests/fuzz/corpus/<target>. Exits non-zero when any
# target finds something: the input that broke it is kept in
# build/fuzz/findings/<target>/ and the end of its log is printed.
#   tools/fuzz.sh [SECONDS] [TARGET ...]
set -u
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
tools/setup-deps.sh || exit 1
out=build/fuzz
cmake -S . -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_FUZZ=ON >/dev/null || exit 1
cmake --build "$out" --target fuzz_targets >/dev/null || {
    cmake --build "$out" --target fuzz_targets
    exit 1
}
targets=${*:-$(cat "$out/tests/fuzz/targets.txt")}

echo "== fuzzing for ${seconds} s: $(echo $targets)"
for t in $targets; do
    # New inputs go to the working corpus; the seeds in the repo stay as they are.
    mkdir -p "$out/corpus/$t" "$out/findings/$t"
    rm -f "$out/findings/$t"/*
    "$out/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix="$out/findings/$t/" \
        "$out/corpus/$t" "tests/fuzz/corpus/$t" >"$out/findings/$t.log" 2>&1 &
done
wait

status=0
for t in $targets; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/findings/$t.log")
    if ls "$out/findings/$t"/* >/dev/null 2>&1; then
        status=1
        echo "$t: FINDING after ${runs:-?} runs"
        ls "$out/findings/$t"/*
        grep -m 5 -E "property broken|runtime error|ERROR: " "$out/findings/$t.log"
        tail -n 12 "$out/findings/$t.log"
    elif ! grep -q "^Done [0-9]* runs" "$out/findings/$t.log"; then
        status=1
        echo "$t: did not finish"
        tail -n 30 "$out/findings/$t.log"
    else
        echo "$t: ${runs:-?} runs, no finding"
    fi
done
exit $status
