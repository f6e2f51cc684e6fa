#!/usr/bin/awk -f
# callgrind-objects: the instructions each ELF object executed itself (not counting what it
# called), from a callgrind output file, largest first once sorted:
#
#   awk -f bench/tools/callgrind-objects.awk callgrind.out | sort -rn
#
# Object names are compressed in the file: "(id) name" the first time, "(id)" after, shared by
# the ob= and cob= lines. A cost line after calls= is the call's inclusive cost, not counted.

function named(s,   id, rest) {
    if (match(s, /^\([0-9]+\)/)) {
        id = substr(s, RSTART, RLENGTH)
        rest = substr(s, RLENGTH + 2)
        if (rest != "") name[id] = rest
        return name[id]
    }
    return s
}
/^ob=/ { ob = named(substr($0, 4)); next }
/^cob=/ { named(substr($0, 5)); next }
/^calls=/ { call = 1; next }
/^[0-9+*-]/ {
    if (call) { call = 0; next }
    if (split($0, f, " ") >= 2) cost[ob] += f[2]
    next
}
END {
    for (o in cost) {
        b = o
        sub(/.*\//, "", b)
        printf "%12d %s\n", cost[o], (b == "" ? "?" : b)
    }
}
