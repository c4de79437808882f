#!/bin/sh
# Every #include "folder/..." in the layered folders of a source tree must
# follow an edge of the table, so that no folder includes one above it. A
# sub-folder named on the left ("plot/axes -> plot/geometry.h") is a layer
# below the rest of its folder: of its folder it includes only itself and
# the files or folders its edges name.
# Usage: layering_check.sh <tree> <table>. Exit 0 when every include is
# allowed, 1 with the offending lines, 2 on bad arguments.
tree=$1
table=$2
[ -d "$tree" ] && [ -f "$table" ] || {
    echo "usage: layering_check.sh <tree> <table>" >&2
    exit 2
}
edges=$(sed -e 's/#.*//' "$table" | awk 'NF == 3 && $2 == "->" && $1 !~ /\// { print $1 " " $3 }')
inner=$(sed -e 's/#.*//' "$table" | awk 'NF == 3 && $2 == "->" && $1 ~ /\// { print $1 " " $3 }')
layers=$(printf '%s\n' "$edges" | tr ' ' '\n' | sort -u)
bad=0
for from in $layers; do
    [ -d "$tree/$from" ] || continue
    hits=$(cd "$tree" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' "$from" \
        --include='*.h' --include='*.cpp' --include='*.rc')
    [ -n "$hits" ] || continue
    while IFS= read -r hit; do
        to=$(printf '%s\n' "$hit" | sed -E 's/^[^"]*"([A-Za-z0-9_]+)\/.*/\1/')
        [ "$to" = "$from" ] && continue
        if ! printf '%s\n' "$edges" | grep -qx "$from $to"; then
            echo "not an allowed edge ($from -> $to): $hit"
            bad=1
        fi
    done <<HITS
$hits
HITS
done
for from in $(printf '%s\n' "$inner" | awk 'NF { print $1 }' | sort -u); do
    [ -d "$tree/$from" ] || continue
    parent=${from%%/*}
    hits=$(cd "$tree" && grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$parent/" "$from" \
        --include='*.h' --include='*.cpp')
    [ -n "$hits" ] || continue
    while IFS= read -r hit; do
        to=$(printf '%s\n' "$hit" | sed -E 's/^[^"]*"([^"]+)".*/\1/')
        case $to in "$from"/*) continue ;; esac
        allowed=0
        for target in $(printf '%s\n' "$inner" | awk -v f="$from" '$1 == f { print $2 }'); do
            case $to in "$target" | "$target"/*) allowed=1 ;; esac
        done
        if [ $allowed -eq 0 ]; then
            echo "not an allowed edge ($from -> $to): $hit"
            bad=1
        fi
    done <<HITS
$hits
HITS
done
[ $bad -eq 0 ] && echo "every include follows the table of allowed edges"
exit $bad
