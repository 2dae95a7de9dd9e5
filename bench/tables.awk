# Turns the CSV output of several runs of EmberlineBench (one file per run) into
# the Markdown figures of README.md (part=readme) or docs/benchmark.md
# (part=docs). Every figure is the median of the runs, with their lowest and
# highest where the docs give a spread. Called by bench/run.sh.
BEGIN {
    FS = ","
    runs = 0
    nModels = 0 # the models, in the order of the benchmark's first rows
}

FNR == 1 {
    runs++
    for (i = 1; i <= NF; i++) {
        h = $i
        gsub(/"/, "", h)
        column[h] = i
    }
    next
}

{
    name = $column["name"]
    gsub(/"/, "", name)
    isBlock = sub(/^ProcessBlock\//, "", name)
    sub(/\/manual_time$/, "", name)
    if (isBlock) {
        m = substr(name, 1, index(name, "/") - 1)
        if (!(m in isModel)) { isModel[m] = 1; model[++nModels] = m }
    }
    label[name] = $column["label"]
    gsub(/"/, "", label[name])
    ratio[name, runs] = $column["ratio"] + 0
    rtf[name, runs] = $column["rtf"] + 0
    bareRtf[name, runs] = $column["bareRtf"] + 0
    seen[name] = 1
}

function median(table, key,    n, i, j, v, t) {
    n = 0
    for (i = 1; i <= runs; i++)
        if ((key, i) in table)
            v[++n] = table[key, i]
    if (n == 0)
        return -1
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
            t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
        }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}

function lowest(table, key,    i, m) {
    m = -1
    for (i = 1; i <= runs; i++)
        if ((key, i) in table && (m < 0 || table[key, i] < m))
            m = table[key, i]
    return m
}

function highest(table, key,    i, m) {
    m = -1
    for (i = 1; i <= runs; i++)
        if ((key, i) in table && table[key, i] > m)
            m = table[key, i]
    return m
}

# A cell: the median ratio, and in brackets the spread of the runs.
function cell(key) {
    if (!(key in seen))
        return "n/a"
    if (runs == 1)
        return sprintf("%.2f", median(ratio, key))
    return sprintf("%.2f (%.2f-%.2f)", median(ratio, key), lowest(ratio, key), highest(ratio, key))
}

# The mono row's share of the stereo row's cost, run by run (both against the same bare stereo oversampler).
function share(m, factor,    i, n, s, key, stereo) {
    key = m "/" factor "/mono/avx2"
    stereo = m "/" factor "/avx2"
    for (i = 1; i <= runs; i++)
        if ((key, i) in ratio && (stereo, i) in ratio && ratio[stereo, i] > 0)
            shares[m, factor, i] = ratio[key, i] / ratio[stereo, i]
    if (!((m, factor, 1) in shares))
        return "n/a"
    return sprintf("%.2f (%.2f-%.2f)", median(shares, m SUBSEP factor), lowest(shares, m SUBSEP factor),
                   highest(shares, m SUBSEP factor))
}

# Whether the rows named by keys (space-separated) keep within limit: the largest
# median and single run, and the rows whose median is over it.
function aim(text, keys, limit,    n, k, i, worstMedian, worstRun, v, which, over, count, total, verdict) {
    n = split(keys, k, " ")
    worstMedian = -1; worstRun = -1; over = ""; count = 0; total = 0
    for (i = 1; i <= n; i++) {
        if (!(k[i] in seen))
            continue
        total++
        v = median(ratio, k[i])
        if (v > worstMedian) { worstMedian = v; which = k[i] }
        if (v > limit) { count++; over = over (over == "" ? "" : ", ") sprintf("%s %.2f", k[i], v) }
        v = highest(ratio, k[i])
        if (v > worstRun) worstRun = v
    }
    if (worstMedian < 0)
        return
    if (worstRun <= limit)
        verdict = "met in every run"
    else if (count == 0)
        verdict = "met by the medians, not in every run"
    else
        verdict = sprintf("not met by %d of %d rows (%s)", count, total, over)
    printf "- %s, at most %.2f: %s; largest median %.2f (%s), largest single run %.2f\n", text, limit, verdict,
        worstMedian, which, worstRun
}

function rowsOf(factor, suffix, table,    i, s) {
    s = ""
    for (i = 1; i <= nModels; i++)
        s = s " " model[i] "/" factor suffix "/" table
    return s
}

function shareAim(factor, limit,    i, worst, which, v, s, over, count, total) {
    worst = -1; over = ""; count = 0; total = 0
    for (i = 1; i <= nModels; i++) {
        s = share(model[i], factor)
        if (s == "n/a")
            continue
        total++
        v = median(shares, model[i] SUBSEP factor)
        if (v > worst) { worst = v; which = model[i] }
        if (v > limit) { count++; over = over (over == "" ? "" : ", ") sprintf("%s %.2f", model[i], v) }
    }
    if (worst < 0)
        return
    printf "- Mono at %s, at most %.2f of the same model's stereo cost: %s\n", factor, limit,
        count == 0 ? "met by the medians" : sprintf("not met by %d of %d models (%s)", count, total, over)
}

function pluginTable(table,    i, f, line) {
    print "| Model | 2x | 2x tone 0.5 | 4x | 4x tone 0.5 | 8x | 8x tone 0.5 |"
    print "|---|---|---|---|---|---|---|"
    for (i = 1; i <= nModels; i++) {
        line = "| " model[i]
        for (f = 1; f <= 3; f++) {
            factor = (2 ^ f) "x"
            line = line " | " cell(model[i] "/" factor "/" table) " | " cell(model[i] "/" factor "/tone0.5/" table)
        }
        print line " |"
    }
}

function range(keys,    n, k, i, lo, hi, v) {
    n = split(keys, k, " ")
    lo = -1; hi = -1
    for (i = 1; i <= n; i++) {
        if (!(k[i] in seen))
            continue
        v = median(ratio, k[i])
        if (lo < 0 || v < lo) lo = v
        if (v > hi) hi = v
    }
    return lo < 0 ? "n/a" : sprintf("%.2f to %.2f", lo, hi)
}

END {
    if (part == "readme") {
        print "| | 2x ratio (rtf) | 4x ratio (rtf) | 8x ratio (rtf) |"
        print "|---|---|---|---|"
        line = "| Our oversampler alone"
        for (f = 1; f <= 3; f++) {
            key = "Oversampler/" (2 ^ f) "x/sse2"
            line = line sprintf(" | %.2f (%.0f)", median(ratio, key), median(rtf, key))
        }
        print line " |"
        for (i = 1; i <= nModels; i++) {
            line = "| " model[i]
            for (f = 1; f <= 3; f++) {
                key = model[i] "/" (2 ^ f) "x/avx2"
                line = line sprintf(" | %.2f (%.0f)", median(ratio, key), median(rtf, key))
            }
            print line " |"
        }
        print ""
        printf "Those are the AVX2 table at tone 0. With the tilt at work (tone 0.5): 2x %s, 4x %s, 8x %s. ",
            range(rowsOf("2x", "/tone0.5", "avx2")), range(rowsOf("4x", "/tone0.5", "avx2")),
            range(rowsOf("8x", "/tone0.5", "avx2"))
        printf "The SSE2 table: 2x %s, 4x %s, 8x %s (tone 0 and 0.5). ",
            range(rowsOf("2x", "", "sse2") rowsOf("2x", "/tone0.5", "sse2")),
            range(rowsOf("4x", "", "sse2") rowsOf("4x", "/tone0.5", "sse2")),
            range(rowsOf("8x", "", "sse2") rowsOf("8x", "/tone0.5", "sse2"))
        printf "32-sample blocks: 2x %s, 4x %s, 8x %s. ", range(rowsOf("2x", "/block32", "avx2")),
            range(rowsOf("4x", "/block32", "avx2")), range(rowsOf("8x", "/block32", "avx2"))
        lo = -1; hi = -1
        for (i = 1; i <= nModels; i++)
            if (share(model[i], "4x") != "n/a") {
                v = median(shares, model[i] SUBSEP "4x")
                if (lo < 0 || v < lo) lo = v
                if (v > hi) hi = v
            }
        if (lo >= 0)
            printf "Mono at 4x costs %.2f to %.2f of the same model in stereo.", lo, hi
        print ""
        exit
    }

    print "Our oversampler alone:"
    print ""
    print "| Factor | ratio, SSE2 form | ratio, scalar reference | rtf (SSE2) | framework's rtf |"
    print "|---|---|---|---|---|"
    for (f = 1; f <= 3; f++) {
        factor = (2 ^ f) "x"
        key = "Oversampler/" factor "/sse2"
        printf "| %s | %s | %s | %.0f | %.0f |\n", factor, cell(key), cell("Oversampler/" factor "/scalar"),
            median(rtf, key), median(bareRtf, key)
    }
    print ""
    print "The whole plug-in, AVX2 table:"
    print ""
    pluginTable("avx2")
    print ""
    print "The same rows, SSE2 table:"
    print ""
    pluginTable("sse2")
    print ""
    print "32-sample blocks (the processor prepared for 512; the framework's bare oversampler in 32-sample blocks too), AVX2 table, tone 0:"
    print ""
    print "| Model | 2x | 4x | 8x |"
    print "|---|---|---|---|"
    for (i = 1; i <= nModels; i++)
        printf "| %s | %s | %s | %s |\n", model[i], cell(model[i] "/2x/block32/avx2"), cell(model[i] "/4x/block32/avx2"),
            cell(model[i] "/8x/block32/avx2")
    print ""
    print "Mono (against the framework's bare stereo oversampler, as the stereo rows), AVX2 table, tone 0; the share is the mono row's cost over the stereo row's in the same run:"
    print ""
    print "| Model | 2x | 2x share | 4x | 4x share | 8x | 8x share |"
    print "|---|---|---|---|---|---|---|"
    for (i = 1; i <= nModels; i++) {
        line = "| " model[i]
        for (f = 1; f <= 3; f++) {
            factor = (2 ^ f) "x"
            line = line " | " cell(model[i] "/" factor "/mono/avx2") " | " share(model[i], factor)
        }
        print line " |"
    }
    print ""
    print "Aims (ratios to the framework's bare up plus down):"
    print ""
    aim("Our oversampler alone, every factor", "Oversampler/2x/sse2 Oversampler/4x/sse2 Oversampler/8x/sse2", 0.4)
    aim("AVX2 table, every model, tone 0 and 0.5, 2x", rowsOf("2x", "", "avx2") rowsOf("2x", "/tone0.5", "avx2"), 0.95)
    aim("AVX2 table, every model, tone 0 and 0.5, 4x", rowsOf("4x", "", "avx2") rowsOf("4x", "/tone0.5", "avx2"), 0.75)
    aim("AVX2 table, every model, tone 0 and 0.5, 8x", rowsOf("8x", "", "avx2") rowsOf("8x", "/tone0.5", "avx2"), 0.70)
    aim("SSE2 table, every model, tone 0 and 0.5, 4x", rowsOf("4x", "", "sse2") rowsOf("4x", "/tone0.5", "sse2"), 1.0)
    aim("32-sample blocks, every model, 2x", rowsOf("2x", "/block32", "avx2"), 1.05)
    aim("32-sample blocks, every model, 4x", rowsOf("4x", "/block32", "avx2"), 0.85)
    shareAim("4x", 0.65)
    for (key in label)
        if (key ~ /\/avx2$/ && label[key] !~ /AVX2$/)
            fallback = 1
    if (fallback)
        print "\nThis processor lacks AVX2: the rows named avx2 ran the SSE2 table."
}
