#!/bin/sh
# Circles of calls between the source files of one folder, read from the
# objects the build made of them: a file uses what another defines when its
# object refers to a symbol that only the other's object defines. Symbols
# that several objects define (inline functions, templates) tie no file to
# another. Usage: call_circles.sh <source tree> <build tree> <folder> [nm].
# Exit 0 when there is no circle, 1 with each circle and the symbols that
# close it, 2 on bad arguments or a source without its object.
src=$1
build=$2
folder=$3
nm=${4:-nm}
[ -d "$src/$folder" ] && [ -d "$build" ] || {
    echo "usage: call_circles.sh <source tree> <build tree> <folder> [nm]" >&2
    exit 2
}
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
: >"$work/symbols"
for source in $(cd "$src" && find "$folder" -name '*.cpp' | sort); do
    rel=${source#"$folder"/}
    # The object the build made of the source, named after its path in the
    # tree or, in a target of the folder itself, after its path in the folder.
    object=$(find "$build" -path "*/$source.o*" -name '*.o*' 2>/dev/null | grep -v '/tests/' |
        head -n 1)
    [ -n "$object" ] || object=$(find "$build/$folder/CMakeFiles" -path "*.dir/$rel.o*" \
        -name '*.o*' 2>/dev/null | head -n 1)
    if [ -z "$object" ]; then
        echo "no object for $source in $build" >&2
        exit 2
    fi
    "$nm" "$object" | awk -v file="$source" '
        NF == 3 && $2 ~ /^[TDBR]$/ { print file, "def", $3 }
        NF == 2 && $1 == "U" { print file, "use", $2 }' >>"$work/symbols"
done
awk '
    $2 == "def" { definers[$3]++; owner[$3] = $1; next }
    { uses[++n] = $1 " " $3 }
    END {
        for (k = 1; k <= n; k++) {
            split(uses[k], u, " ")
            if (definers[u[2]] == 1 && owner[u[2]] != u[1]) print u[1], owner[u[2]], u[2]
        }
    }' "$work/symbols" | sort -u >"$work/edges"
# Strongly connected parts of the graph of files (Tarjan), each with more
# than one file, and an edge with one of its symbols for each arrow inside.
awk '
    function visit(v,    i, w) {
        index_of[v] = low[v] = ++counter
        stack[++top] = v; on[v] = 1
        for (i = 1; i <= degree[v]; i++) {
            w = out[v, i]
            if (!(w in index_of)) {
                visit(w)
                if (low[w] < low[v]) low[v] = low[w]
            } else if (on[w] && index_of[w] < low[v]) {
                low[v] = index_of[w]
            }
        }
        if (low[v] == index_of[v]) {
            ++parts
            do { w = stack[top--]; on[w] = 0; part[w] = parts; size[parts]++ } while (w != v)
        }
    }
    {
        if (!(($1, $2) in seen)) { seen[$1, $2] = $3; out[$1, ++degree[$1]] = $2 }
        node[$1] = node[$2] = 1
    }
    END {
        for (v in node) if (!(v in index_of)) visit(v)
        bad = 0
        for (p = 1; p <= parts; p++) {
            if (size[p] < 2) continue
            bad = 1
            printf "circle of calls:"
            for (v in node) if (part[v] == p) printf " %s", v
            printf "\n"
            for (key in seen) {
                split(key, e, SUBSEP)
                if (part[e[1]] == p && part[e[2]] == p) printf "  %s -> %s: %s\n", e[1], e[2], seen[key]
            }
        }
        exit bad
    }' "$work/edges"
status=$?
[ $status -eq 0 ] && echo "no circle of calls between the files of $folder"
exit $status
