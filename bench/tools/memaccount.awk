#!/usr/bin/awk -f
# memaccount: where a program's resident memory lies, from copies of its /proc/PID/smaps.
#
#   awk -f memaccount.awk [-v programs="NAME..."] LABEL=FILE... [LABEL=FILE...]
#
# Each argument names one smaps copy of one run, prefixed with the program's label
# ("zovudaz=/tmp/s.app.3.smaps"). Mappings are grouped by what backs them: a shared library or
# another mapped file by its base name (a library's code, data and relro pages together), the
# heap, the stacks (the main one and the threads'), anonymous memory, and the kernel's own pages.
# For each group and each label the median over that label's runs is taken (a group missing from
# a run counts 0 there).
#
# The executables named in `programs` (base names) are one group, "(executable)", so that two
# programs' own code and data meet in one row.
#
# Output: one line per group and label, "GROUP KIND LABEL RSS_KB PSS_KB", for memtable.awk to lay
# out. KIND is lib, file, exe, heap, stack, anon or kernel. Then one line per label,
# "#libraries LABEL N", the median count of shared libraries mapped, and "#total LABEL RSS PSS",
# the medians of the totals (the same as VmRSS, to the page, and the PSS sum).

function kind_of(name, base) {
    base = name
    sub(/.*\//, "", base)
    if (base in executables) return "exe"
    if (name == "[heap]") return "heap"
    if (name ~ /^\[stack/) return "stack"
    if (name == "" || name ~ /^\[anon/) return "anon"
    if (name ~ /^\[/) return "kernel"
    if (name ~ /\.so([.-][^\/]*)?$/ || name ~ /\/ld-linux/) return "lib"
    return "file"
}

function group_of(name, base) {
    if (name == "") return "[anonymous]"
    if (name ~ /^\[anon/) return "[anonymous]"
    if (name ~ /^\[stack/) return "[stacks]"
    if (name ~ /^\[/) return name
    base = name
    sub(/ \(deleted\)$/, "", base)
    sub(/.*\//, "", base)
    if (base in executables) return "(executable)"
    return base
}

function median(list, n, sorted, i, j, t) {
    # list holds n numbers, indices 1..n
    for (i = 1; i <= n; i++) sorted[i] = list[i]
    for (i = 2; i <= n; i++) {
        t = sorted[i]
        for (j = i - 1; j >= 1 && sorted[j] > t; j--) sorted[j + 1] = sorted[j]
        sorted[j + 1] = t
    }
    if (n == 0) return 0
    if (n % 2) return sorted[(n + 1) / 2]
    return (sorted[n / 2] + sorted[n / 2 + 1]) / 2
}

BEGIN {
    split(programs, names, " ")
    for (i in names) executables[names[i]] = 1
    # Each argument becomes one run of its label; awk opens the file after the "=".
    for (a = 1; a < ARGC; a++) {
        split(ARGV[a], part, "=")
        label = part[1]
        file = substr(ARGV[a], length(label) + 2)
        if (!(label in runs)) { labels[++nlabels] = label }
        run = ++runs[label]
        current = ""
        seen_libs = 0
        delete libs_seen
        while ((getline line < file) > 0) {
            # a mapping's head line: "start-end perms offset dev inode [path]"
            if (line ~ /^[0-9a-f]+-[0-9a-f]+ /) {
                n = split(line, f, " ")
                name = ""
                if (n >= 6) {
                    name = f[6]
                    for (k = 7; k <= n; k++) name = name " " f[k]
                }
                current = group_of(name)
                kinds[current] = kind_of(name)
                groups[current] = 1
                if (kinds[current] == "lib" && !(current in libs_seen)) {
                    libs_seen[current] = 1
                    seen_libs++
                }
            } else if (line ~ /^Rss:/) {
                split(line, f, " ")
                rss[label, run, current] += f[2]
                total_rss[label, run] += f[2]
            } else if (line ~ /^Pss:/) {
                split(line, f, " ")
                pss[label, run, current] += f[2]
                total_pss[label, run] += f[2]
            }
        }
        close(file)
        libcount[label, run] = seen_libs
    }
    for (g in groups) {
        for (l = 1; l <= nlabels; l++) {
            label = labels[l]
            for (r = 1; r <= runs[label]; r++) {
                a_rss[r] = rss[label, r, g] + 0
                a_pss[r] = pss[label, r, g] + 0
            }
            printf "%s %s %s %.0f %.0f\n", g, kinds[g], label, median(a_rss, runs[label]),
                median(a_pss, runs[label])
        }
    }
    for (l = 1; l <= nlabels; l++) {
        label = labels[l]
        for (r = 1; r <= runs[label]; r++) {
            a_rss[r] = total_rss[label, r]
            a_pss[r] = total_pss[label, r]
            a_lib[r] = libcount[label, r]
        }
        printf "#libraries %s %d\n", label, median(a_lib, runs[label])
        printf "#total %s %.0f %.0f\n", label, median(a_rss, runs[label]), median(a_pss, runs[label])
    }
    exit
}
