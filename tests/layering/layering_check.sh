#!/bin/sh
# Every #include "folder/..." in the layered folders of a source tree must
# follow an edge of the table, so that no folder includes one above it.
# Usage: layering_check.sh <tree> <table>. Exit 0 when every include is
# allowed, 1 with the offending lines, 2 on bad arguments.
tree=$1
table=$2
[ -d "$tree" ] && [ -f "$table" ] || {
    echo "usage: layering_check.sh <tree> <table>" >&2
    exit 2
}
edges=$(sed -e 's/#.*//' "$table" | awk 'NF == 3 && $2 == "->" { print $1 " " $3 }')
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
[ $bad -eq 0 ] && echo "every include follows the table of allowed edges"
exit $bad
