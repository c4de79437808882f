#!/bin/sh
# Every edge of the table of allowed edges must be one that an include of
# the tree follows, so that the table says how the folders depend on each
# other and no more. Usage: unused_edges.sh <tree> <table>. Exit 0 when
# every edge is in use, 1 naming each one that is not, 2 on bad arguments.
tree=$1
table=$2
[ -d "$tree" ] && [ -f "$table" ] || {
    echo "usage: unused_edges.sh <tree> <table>" >&2
    exit 2
}
bad=0
edges=$(sed -e 's/#.*//' "$table" | awk 'NF == 3 && $2 == "->" { print $1 " " $3 }')
while read -r from to; do
    [ -n "$from" ] || continue
    # A folder's edge names a folder, a sub-folder's a file or folder of its
    # parent; either way the include starts with that path.
    if ! (cd "$tree" && grep -rqE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$to[/\"]" "$from" \
        --include='*.h' --include='*.cpp' --include='*.rc' 2>/dev/null); then
        echo "an allowed edge that no include follows ($from -> $to)"
        bad=1
    fi
done <<EDGES
$edges
EDGES
[ $bad -eq 0 ] && echo "every allowed edge is followed by an include"
exit $bad
