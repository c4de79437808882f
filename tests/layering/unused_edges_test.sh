#!/bin/sh
# An edge of the table that no include follows is named, one that is
# followed is not; then the real tree and table are checked.
# Usage: unused_edges_test.sh <source tree>
src=$1
check="$src/tests/layering/unused_edges.sh"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/common" "$work/sensor" "$work/plot/axes"
printf '#pragma once\n' >"$work/common/base.h"
printf '#include "common/base.h"\n' >"$work/sensor/line.cpp"
printf '#include "plot/geometry.h"\n' >"$work/plot/axes/scale.cpp"
printf 'sensor -> common\nsignal -> common # a folder that is not there\n' >"$work/table"
printf 'plot/axes -> plot/geometry.h\nplot/axes -> plot/gdi.h\n' >>"$work/table"
if sh "$check" "$work" "$work/table" >"$work/out"; then
    echo "FAIL: unused edges were let through"; cat "$work/out"; exit 1
fi
for edge in "signal -> common" "plot/axes -> plot/gdi.h"; do
    grep -q "($edge)" "$work/out" || { echo "FAIL: $edge not named:"; cat "$work/out"; exit 1; }
done
[ "$(wc -l <"$work/out")" -eq 2 ] || { echo "FAIL: more than the unused edges:"; cat "$work/out"; exit 1; }
echo "edges no include follows are named"
sh "$check" "$src" "$src/tests/layering/allowed_edges"
