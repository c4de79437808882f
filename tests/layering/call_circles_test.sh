#!/bin/sh
# The circle check names a circle planted between two files of a small tree
# and lets the tree through once the circle is cut; then it runs on the
# folder of the real tree. Usage: call_circles_test.sh <source tree> <build
# tree> <folder> <C++ compiler> <nm>
src=$1
build=$2
folder=$3
cxx=$4
nm=$5
check="$src/tests/layering/call_circles.sh"
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/part" "$work/build/part"
plant() {
    printf '%s\n' "$2" >"$work/tree/part/$1.cpp"
    "$cxx" -c "$work/tree/part/$1.cpp" -o "$work/build/part/$1.cpp.o" || exit 2
}
plant top 'int low(); int top() { return low() + 1; }'
plant low 'int top(); int low() { return 2; } int back() { return top(); }'
plant apart 'inline int shared() { return 3; } int apart() { return shared(); }'
if sh "$check" "$work/tree" "$work/build" part "$nm" >"$work/out"; then
    echo "FAIL: a planted circle was let through"; cat "$work/out"; exit 1
fi
grep -q "part/low.cpp -> part/top.cpp" "$work/out" && grep -q "part/top.cpp -> part/low.cpp" "$work/out" ||
    { echo "FAIL: the circle's arrows are not named:"; cat "$work/out"; exit 1; }
grep -q "apart" "$work/out" && { echo "FAIL: a file outside the circle is named:"; cat "$work/out"; exit 1; }
plant low 'int low() { return 2; }'
if ! sh "$check" "$work/tree" "$work/build" part "$nm" >"$work/out"; then
    echo "FAIL: a tree without a circle was refused:"; cat "$work/out"; exit 1
fi
echo "a planted circle is named, a cut one passes"
sh "$check" "$src" "$build" "$folder" "$nm"
