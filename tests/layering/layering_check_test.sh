#!/bin/sh
# The check passes on a small tree that follows the table and fails, naming
# the include, once one back edge is planted; then it runs on the real tree.
# Usage: layering_check_test.sh <source tree>
src=$1
check="$src/tests/layering/layering_check.sh"
table="$src/tests/layering/allowed_edges"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/common" "$work/sensor" "$work/signal" "$work/measurement"
printf '#pragma once\n' >"$work/common/base.h"
printf '#include "common/base.h"\n' >"$work/sensor/line.h"
printf '#include "common/base.h"\n#include "signal/own.h"\n' >"$work/signal/core.h"
printf '#include "sensor/line.h"\n#include "signal/core.h"\n' >"$work/measurement/run.cpp"

if ! sh "$check" "$work" "$table" >"$work/out"; then
    echo "FAIL: a tree without a back edge was refused:"; cat "$work/out"; exit 1
fi
# A back edge, and an edge between the two middle layers.
printf '#include "measurement/run.h"\n' >>"$work/common/base.h"
printf '#include "sensor/line.h"\n' >>"$work/signal/core.h"
if sh "$check" "$work" "$table" >"$work/out"; then
    echo "FAIL: planted back edges were let through"; exit 1
fi
for edge in "common -> measurement" "signal -> sensor"; do
    grep -q "($edge)" "$work/out" || { echo "FAIL: $edge not reported:"; cat "$work/out"; exit 1; }
done
[ "$(wc -l <"$work/out")" -eq 2 ] || { echo "FAIL: more than the planted edges:"; cat "$work/out"; exit 1; }
echo "planted back edges are reported"

# The axes below the rest of the plot: the shared conventions pass, the
# plot's own record does not.
rm -rf "$work/common" "$work/sensor" "$work/signal" "$work/measurement"
mkdir -p "$work/plot/axes"
printf '#include "plot/axes/axis.h"\n#include "plot/geometry.h"\n' >"$work/plot/axes/scale.cpp"
if ! sh "$check" "$work" "$table" >"$work/out"; then
    echo "FAIL: the axes' allowed includes were refused:"; cat "$work/out"; exit 1
fi
printf '#include "plot/trace.h"\n' >>"$work/plot/axes/scale.cpp"
if sh "$check" "$work" "$table" >"$work/out" ||
    ! grep -q "(plot/axes -> plot/trace.h)" "$work/out" || [ "$(wc -l <"$work/out")" -ne 1 ]; then
    echo "FAIL: the axes reaching up into the plot were not reported alone:"; cat "$work/out"; exit 1
fi
echo "the axes reaching up into the plot are reported"

sh "$check" "$src" "$table"
