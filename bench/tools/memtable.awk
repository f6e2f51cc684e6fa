#!/usr/bin/awk -f
# memtable: lays out memaccount.awk's lines for two programs as two Markdown tables, in MiB: the
# resident memory by kind (the libraries both programs map, those only the first maps, ...) and
# the groups that make the difference, largest first.
#
#   awk -f memaccount.awk ... | awk -f memtable.awk -v a=LABEL -v b=LABEL [-v an=NAME -v bn=NAME]
#       [-v least=KB]
#
# `least` (default 64): a group whose RSS differs by less between the two, and that only one of
# them maps with less than that, is left out of the second table (the first counts everything).

function mib(kb) { return sprintf("%.2f", kb / 1024) }
function signed(kb) { return sprintf("%+.2f", kb / 1024) }
function row(name, ra, rb, pa, pb) {
    printf "| %s | %s | %s | %s | %s | %s |\n", name, mib(ra), mib(rb), signed(ra - rb),
        (pa == "" ? "" : mib(pa)), (pb == "" ? "" : mib(pb))
}

BEGIN { if (an == "") an = a; if (bn == "") bn = b; if (least == "") least = 64 }

$1 == "#libraries" { libs[$2] = $3; next }
$1 == "#total" { trss[$2] = $3; tpss[$2] = $4; next }
{
    g = $1; groups[g] = 1; kind[g] = $2
    rss[g, $3] = $4; pss[g, $3] = $5
}

END {
    for (g in groups) {
        ra = rss[g, a] + 0; rb = rss[g, b] + 0; pa = pss[g, a] + 0; pb = pss[g, b] + 0
        k = kind[g]
        if (k == "lib") {
            if (ra > 0 && rb > 0) c = "shared libraries both map"
            else if (ra > 0) c = "shared libraries only " an " maps"
            else if (rb > 0) c = "shared libraries only " bn " maps"
            else c = "shared libraries mapped with nothing resident"
            if (ra > 0 || rb > 0) { if (ra > 0 && rb > 0) nboth++; else if (ra > 0) nonly_a++; else nonly_b++ }
        } else if (k == "exe") c = "the executable"
        else if (k == "heap") c = "heap"
        else if (k == "stack") c = "stacks"
        else if (k == "anon") c = "anonymous mappings (thread stacks, Qt's and the allocator's pools)"
        else if (k == "kernel") c = "kernel pages (vdso, vvar)"
        else c = "other mapped files (fonts, caches, locale)"
        cats[c] = 1
        cra[c] += ra; crb[c] += rb; cpa[c] += pa; cpb[c] += pb
    }
    print "| resident memory, MiB | " an " RSS | " bn " RSS | difference | " an " PSS | " bn " PSS |"
    print "| --- | ---: | ---: | ---: | ---: | ---: |"
    n = 0
    for (c in cats) order[++n] = c
    # largest difference first
    for (i = 2; i <= n; i++) {
        t = order[i]
        for (j = i - 1; j >= 1 && (cra[order[j]] - crb[order[j]]) < (cra[t] - crb[t]); j--) order[j + 1] = order[j]
        order[j + 1] = t
    }
    for (i = 1; i <= n; i++) {
        c = order[i]
        name = c
        if (c == "shared libraries both map") name = c " (" nboth ")"
        if (c == "shared libraries only " an " maps") name = c " (" nonly_a ")"
        if (c == "shared libraries only " bn " maps") name = c " (" nonly_b ")"
        row(name, cra[c], crb[c], cpa[c], cpb[c])
    }
    row("**total** (" libs[a] " and " libs[b] " shared libraries mapped)", trss[a], trss[b], tpss[a], tpss[b])
    print ""
    print "| group | " an " RSS | " bn " RSS | difference | " an " PSS | " bn " PSS |"
    print "| --- | ---: | ---: | ---: | ---: | ---: |"
    n = 0
    for (g in groups) {
        ra = rss[g, a] + 0; rb = rss[g, b] + 0
        d = ra - rb
        if (d < 0) d = -d
        if (d < least) continue
        list[++n] = g
    }
    for (i = 2; i <= n; i++) {
        t = list[i]
        for (j = i - 1; j >= 1 && (rss[list[j], a] - rss[list[j], b]) < (rss[t, a] - rss[t, b]); j--) list[j + 1] = list[j]
        list[j + 1] = t
    }
    shown_a = 0; shown_b = 0
    for (i = 1; i <= n; i++) {
        g = list[i]
        label = g
        if (kind[g] == "lib" && !((g, b) in rss && rss[g, b] > 0)) label = g " (only " an ")"
        row(label, rss[g, a], rss[g, b], pss[g, a], pss[g, b])
        shown_a += rss[g, a]; shown_b += rss[g, b]
    }
    row("the rest, each differing by less than " least " kB", trss[a] - shown_a, trss[b] - shown_b, "", "")
}
