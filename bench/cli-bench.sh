#!/bin/bash
# Times orvik-convert against cp and sox on synthetic 8-bit samples.
#
# Run by hand, not in CI:  bench/cli-bench.sh [path/to/orvik-convert]
# (default: build/cli/orvik-convert; build it with CMAKE_BUILD_TYPE=Release or
# RelWithDebInfo first).
#
# Needs bash, coreutils, awk and sox (in scripts/install-deps); no hyperfine:
# the runs are timed with bash's own `time`.
#
# Sets of files, each an Impulse Tracker sample (80-byte header, 8-bit signed
# data), written to a folder on the disk of the checkout (not tmpfs):
#   small   2,000 files of 64 KiB of data
#   medium    200 files of 1 MiB
#   large       1 file  of 256 MiB
# For each set, with warm caches and the outputs deleted (and synced) before
# every run, RUNS runs (default 5) of:
#   orvik     orvik-convert -j 1 -q -r SRC -o DST
#   cp-src    cp -r of the source files
#   cp-out    cp -r of files as large as the WAVE files: the yardstick
#   sox       one sox process per file on the raw payloads, for a subset of
#             the files, scaled to the whole set
# Medians of the elapsed and of the CPU time are printed, and the ratios
# orvik/cp-out (goal: at most 1.5) and sox/orvik (goal for the small files:
# 40 or more).
#
# Environment: RUNS (5), BENCH_DIR (a folder to work in; default a new
# folder below build-bench/ in the checkout), SOX_SMALL (100), SOX_MEDIUM (20).
#
# Against the ideal converter (bench/ideal_convert.cpp: read the whole file,
# widen, write header and data straight to the target, nothing else), run by
# `MODE=ideal bench/cli-bench.sh [orvik-convert [ideal_convert]]` (default
# build/bench/ideal_convert; configure with -DORVIK_BUILD_BENCH=ON):
#   small     2,000 files of 64 KiB      orvik/ideal, goal <= 1.10
#   medium16     20 files of 16 MiB      orvik/ideal, goal <= 1.05
#   large         1 file  of 256 MiB     orvik/ideal, goal <= 1.05
#   compressed  the corpus's IT-compressed samples copied to 2,000 files:
#               MB/s of output (the ideal converter cannot decode them)
# Each round times RUNS pairs, orvik and ideal one after the other, the order
# swapped from pair to pair, outputs deleted (and synced) before each run;
# the round's figure is the median of the pairs' ratios. ROUNDS rounds (3);
# their median is reported with the lowest and highest round.
#   small-floor 2,000 files of 64 KiB    the ideal converter writing as the
#               program does, through a file without a name linked into
#               place (ideal_convert -a), against the plain ideal: the
#               least that writing no partial target costs
#   small-safe  2,000 files of 64 KiB    orvik against the ideal converter
#               writing that way (ideal_convert -a): the safe floor, goal
#               <= 1.10
# IDEAL_SETS picks some of these sets (default: all but small-floor and
# small-safe).
# MODE=all (the default) runs both parts.
#
# A whole library, run by `MODE=library bench/cli-bench.sh [orvik-convert]`:
#   library   LIB_FILES files (200,000) of LIB_BYTES bytes of data (1024) in
#             LIB_FOLDERS folders (400) three deep (LIB/gA/hB/iC)
# RUNS pairs (after one warm-up pair), the order swapped from pair to pair,
# both outputs deleted (and synced) before each run, of:
#   orvik     orvik-convert -q -j 1 -r -o OUT LIB
#   cp        cp -r LIB OUT2
# each under /usr/bin/time (package `time`). Printed: the median, lowest and
# highest elapsed time of each, the ratio of the medians with the lowest and
# highest pair's ratio (goal: at most 1.25), and orvik-convert's peak RSS
# with the bytes per entry it makes (peak RSS over the files; goal: at most
# 400). The sox check is skipped in this mode.
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
EXE=${1:-$REPO/build/cli/orvik-convert}
IDEAL=${2:-$REPO/build/bench/ideal_convert}
MODE=${MODE:-all}
ROUNDS=${ROUNDS:-3}
RUNS=${RUNS:-5}
SOX_SMALL=${SOX_SMALL:-100}
SOX_MEDIUM=${SOX_MEDIUM:-20}

LIB_FILES=${LIB_FILES:-200000}
LIB_FOLDERS=${LIB_FOLDERS:-400}
LIB_BYTES=${LIB_BYTES:-1024}

[ -x "$EXE" ] || { echo "no orvik-convert at $EXE" >&2; exit 1; }
if [ "$MODE" = library ]; then
    [ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (scripts/install-deps)" >&2; exit 1; }
else
    command -v sox >/dev/null || { echo "sox is missing (scripts/install-deps)" >&2; exit 1; }
fi

if [ -n "${BENCH_DIR:-}" ]; then
    WORK=$BENCH_DIR
    mkdir -p "$WORK"
else
    mkdir -p "$REPO/build-bench"
    WORK=$(mktemp -d "$REPO/build-bench/cli.XXXXXX")
    trap 'rm -rf "$WORK"' EXIT
fi
echo "Working in $WORK ($(df -T "$WORK" | awk 'NR == 2 { print $2 }'))"
echo "orvik-convert: $EXE"
echo

# The 80-byte header: "IMPS", flags 0 (8-bit), cvt 1 (signed), C5 speed 8363.
header() {
    printf 'IMPS'
    head -c 14 /dev/zero
    printf '\0' # flags at 18
    head -c 27 /dev/zero
    printf '\1' # cvt at 46
    head -c 13 /dev/zero
    printf '\xab\x20\0\0' # 8363 at 60
    head -c 16 /dev/zero
}

# make_set NAME COUNT BYTES: sources, raw payloads and output-sized files.
make_set() {
    local name=$1 count=$2 bytes=$3 i
    mkdir -p "$WORK/$name/src" "$WORK/$name/raw" "$WORK/$name/outsized"
    header >"$WORK/$name/header"
    for ((i = 0; i < count; i++)); do
        head -c "$bytes" /dev/urandom >"$WORK/$name/raw/$i.raw"
        cat "$WORK/$name/header" "$WORK/$name/raw/$i.raw" >"$WORK/$name/src/$i.its"
        head -c $((2 * bytes + 44)) /dev/urandom >"$WORK/$name/outsized/$i.wav"
    done
}

# measure RUNS PREPARE COMMAND...: runs PREPARE (and sync) then times
# COMMAND, RUNS times after one warm-up run, and prints two medians in
# milliseconds: the elapsed time and the CPU time (user + system, of the
# command and its children), the latter being steadier on a busy machine.
measure() {
    local runs=$1 prepare=$2 r line
    shift 2
    local real=() cpu=()
    for ((r = 0; r <= runs; r++)); do
        eval "$prepare"
        sync
        line=$({ TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1)
        if [ "$r" -gt 0 ]; then
            real+=("$(awk '{ print $1 * 1000 }' <<<"$line")")
            cpu+=("$(awk '{ print ($2 + $3) * 1000 }' <<<"$line")")
        fi
    done
    echo "$(median "${real[@]}") $(median "${cpu[@]}")"
}

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The median of ratios, to three decimals.
median_ratio() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

sox_subset() {
    local name=$1 n=$2 i
    for ((i = 0; i < n; i++)); do
        sox -t raw -e signed -b 8 -c 1 -r 8363 "$WORK/$name/raw/$i.raw" -b 16 "$WORK/$name/sox/$i.wav"
    done
}

bench_set() {
    local name=$1 count=$2 bytes=$3 soxn=$4
    local dst="$WORK/$name/dst"
    echo "== $name: $count file(s) of $bytes bytes of data"
    make_set "$name" "$count" "$bytes"
    local orvik cpsrc cpout sox
    orvik=$(measure "$RUNS" "rm -rf '$dst'" "$EXE" -j 1 -q -r "$WORK/$name/src" -o "$dst")
    # Check the last run's output once: every file there, of the right size.
    local made
    made=$(find "$dst" -name '*.wav' -size "$((2 * bytes + 44))c" | wc -l)
    [ "$made" -eq "$count" ] || { echo "orvik-convert wrote $made of $count files" >&2; exit 1; }
    cpsrc=$(measure "$RUNS" "rm -rf '$dst'" cp -r "$WORK/$name/src" "$dst")
    cpout=$(measure "$RUNS" "rm -rf '$dst'" cp -r "$WORK/$name/outsized" "$dst")
    sox=$(measure "$RUNS" "rm -rf '$WORK/$name/sox'; mkdir '$WORK/$name/sox'" sox_subset "$name" "$soxn")
    rm -rf "$dst" "$WORK/$name/sox"
    awk -v o="$orvik" -v cs="$cpsrc" -v co="$cpout" -v s="$sox" -v n="$count" -v sn="$soxn" 'BEGIN {
        split(o, O, " "); split(cs, CS, " "); split(co, CO, " "); split(s, S, " ")
        for (i = 1; i <= 2; i++) SF[i] = S[i] / sn * n
        printf "  %-28s %10s %10s %14s\n", "median of runs, ms", "elapsed", "cpu", "elapsed/file"
        printf "  %-28s %10.1f %10.1f %14.3f\n", "orvik-convert -j 1", O[1], O[2], O[1] / n
        printf "  %-28s %10.1f %10.1f %14.3f\n", "cp of the sources", CS[1], CS[2], CS[1] / n
        printf "  %-28s %10.1f %10.1f %14.3f\n", "cp of output-sized files", CO[1], CO[2], CO[1] / n
        printf "  %-28s %10.1f %10.1f %14.3f  (%d files timed, scaled)\n", "sox, one process per file", SF[1], SF[2], SF[1] / n, sn
        printf "  orvik / cp-out: %.2f elapsed, %.2f cpu (goal <= 1.5)\n", O[1] / CO[1], O[2] / CO[2]
        printf "  orvik / cp-src: %.2f elapsed, %.2f cpu\n", O[1] / CS[1], O[2] / CS[2]
        printf "  sox / orvik:    %.1f elapsed, %.1f cpu\n", SF[1] / O[1], SF[2] / O[2]
    }'
    rm -rf "${WORK:?}/$name"
    echo
}

# elapsed_ms COMMAND...: the elapsed time of one run, in milliseconds.
elapsed_ms() {
    local line
    line=$({ TIMEFORMAT='%R'; time "$@" >/dev/null 2>&1; } 2>&1)
    awk '{ print $1 * 1000 }' <<<"$line"
}

# make_sources NAME COUNT BYTES: only the source files.
make_sources() {
    local name=$1 count=$2 bytes=$3 i
    mkdir -p "$WORK/$name/src"
    header >"$WORK/$name/header"
    for ((i = 0; i < count; i++)); do
        { cat "$WORK/$name/header"; head -c "$bytes" /dev/urandom; } >"$WORK/$name/src/$i.its"
    done
}

# ideal_set NAME COUNT BYTES [FIRST...]: FIRST (default orvik-convert) against
# the ideal converter, paired and alternated; FIRST gets SRC and DST.
ideal_set() {
    local name=$1 count=$2 bytes=$3 round run o i first
    shift 3
    local -a convert=("$@")
    [ "${#convert[@]}" -gt 0 ] || convert=("$EXE" -j 1 -q -r)
    local label=orvik
    [ "${convert[0]}" = "$EXE" ] || label="ideal ${convert[*]:1}"
    local dst="$WORK/$name/dst" src="$WORK/$name/src"
    echo "== $name: $count file(s) of $bytes bytes of data, $label against the ideal converter${IDEAL_OPTS:+ $IDEAL_OPTS}"
    make_sources "$name" "$count" "$bytes"
    local rounds=()
    for ((round = 1; round <= ROUNDS; round++)); do
        local ratios=()
        # One warm-up pair, not counted.
        for ((run = 0; run <= RUNS; run++)); do
            for first in orvik ideal; do
                [ $((run % 2)) -eq 0 ] || first=$([ "$first" = orvik ] && echo ideal || echo orvik)
                rm -rf "$dst"
                sync
                if [ "$first" = orvik ]; then
                    if [ "${convert[0]}" = "$EXE" ]; then
                        o=$(elapsed_ms "${convert[@]}" "$src" -o "$dst")
                    else
                        o=$(elapsed_ms "${convert[@]}" "$src" "$dst")
                    fi
                else
                    # shellcheck disable=SC2086 # options, split on purpose
                    i=$(elapsed_ms "$IDEAL" ${IDEAL_OPTS:-} "$src" "$dst")
                fi
            done
            [ "$run" -gt 0 ] && ratios+=("$(awk -v o="$o" -v i="$i" 'BEGIN { printf "%.4f", o / i }')")
        done
        rounds+=("$(median_ratio "${ratios[@]}")")
        echo "  round $round: $label/ideal median $(median_ratio "${ratios[@]}") (pairs: ${ratios[*]}; last pair ${o} / ${i} ms)"
    done
    printf '%s\n' "${rounds[@]}" | sort -g | awk -v n="$name" -v l="$label" '{ v[NR] = $1 }
        END { printf "  %s %s/ideal: median of rounds %.3f, rounds %.3f to %.3f\n", n, l, v[int((NR + 1) / 2)], v[1], v[NR] }'
    rm -rf "${WORK:?}/$name"
    echo
}

# The corpus's compressed samples, copied round to 2,000 files: MB/s of output.
compressed_set() {
    local corpus=$REPO/../shared/corpus count=2000 i=0 f run
    local src="$WORK/compressed/src" dst="$WORK/compressed/dst"
    [ -d "$corpus" ] || { echo "== compressed: no corpus at $corpus, skipped"; return; }
    mkdir -p "$src"
    local files=()
    for f in "$corpus"/*.its; do
        # Flags byte 18, bit 3: compressed.
        [ $(($(od -An -tu1 -j18 -N1 "$f") & 8)) -ne 0 ] && files+=("$f")
    done
    [ "${#files[@]}" -gt 0 ] || { echo "== compressed: none in the corpus, skipped"; return; }
    while [ "$i" -lt "$count" ]; do
        for f in "${files[@]}"; do
            [ "$i" -lt "$count" ] || break
            cp "$f" "$src/$i.its"
            i=$((i + 1))
        done
    done
    echo "== compressed: ${#files[@]} IT-compressed corpus samples copied to $count files"
    local times=() bytes
    for ((run = 0; run <= RUNS; run++)); do
        rm -rf "$dst"
        sync
        t=$(elapsed_ms "$EXE" -j 1 -q -r "$src" -o "$dst")
        [ "$run" -gt 0 ] && times+=("$t")
    done
    bytes=$(du -sb "$dst" | awk '{ print $1 }')
    awk -v b="$bytes" -v t="$(median "${times[@]}")" -v all="${times[*]}" 'BEGIN {
        printf "  %d bytes of output in %.1f ms (median; runs %s): %.0f MB/s\n", b, t, all, b / t / 1000 }'
    rm -rf "${WORK:?}/compressed"
    echo
}

# make_library DIR FILES FOLDERS BYTES: FOLDERS folders three deep
# (DIR/gA/hB/iC), the files shared out evenly among them; the files of a
# folder are one sample written by one tee.
make_library() {
    local dir=$1 count=$2 folders=$3 bytes=$4 f n leaf
    header >"$WORK/header"
    for ((f = 0; f < folders; f++)); do
        leaf="$dir/g$((f / 50))/h$((f / 10))/i$f"
        mkdir -p "$leaf"
        local names=()
        for ((n = f * count / folders; n < (f + 1) * count / folders; n++)); do
            names+=("$leaf/$n.its")
        done
        { cat "$WORK/header"; head -c "$bytes" /dev/urandom; } | tee "${names[@]}" >/dev/null
    done
}

# timed COMMAND...: one run's elapsed milliseconds and peak RSS in KiB.
timed() {
    /usr/bin/time -f '%e %M' -o "$WORK/time.txt" "$@" >/dev/null 2>&1 ||
        { echo "failed: $*" >&2; exit 1; }
    awk '{ printf "%.0f %d", $1 * 1000, $2 }' "$WORK/time.txt"
}

# spread VALUE...: "median lowest highest".
spread() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
        END { printf "%s %s %s", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }'
}

library_set() {
    local lib="$WORK/library/lib" out="$WORK/library/out" out2="$WORK/library/out2"
    local run first line o=0 c=0 om=0
    echo "== library: $LIB_FILES files of $LIB_BYTES bytes of data in $LIB_FOLDERS folders three deep"
    make_library "$lib" "$LIB_FILES" "$LIB_FOLDERS" "$LIB_BYTES"
    # What the program takes without a library: one file.
    mkdir -p "$WORK/library/one"
    cp "$lib/g0/h0/i0/0.its" "$WORK/library/one/"
    local base
    base=$(timed "$EXE" -q -j 1 -r -o "$WORK/library/one-out" "$WORK/library/one")
    base=${base#* }
    local otimes=() ctimes=() orss=() crss=() ratios=()
    for ((run = 0; run <= RUNS; run++)); do
        for first in orvik cp; do
            [ $((run % 2)) -eq 0 ] || first=$([ "$first" = orvik ] && echo cp || echo orvik)
            rm -rf "$out" "$out2"
            sync
            if [ "$first" = orvik ]; then
                line=$(timed "$EXE" -q -j 1 -r -o "$out" "$lib")
                o=${line% *} om=${line#* }
            else
                line=$(timed cp -r "$lib" "$out2")
                c=${line% *}
                [ "$run" -gt 0 ] && crss+=("${line#* }")
            fi
        done
        if [ "$run" -gt 0 ]; then
            otimes+=("$o") ctimes+=("$c") orss+=("$om")
            ratios+=("$(awk -v o="$o" -v c="$c" 'BEGIN { printf "%.3f", o / c }')")
        fi
        echo "  pair $run$([ "$run" -eq 0 ] && echo ' (warm-up)'): orvik ${o} ms ${om} KiB, cp ${c} ms"
    done
    # The last run's output, checked once: every file there, of the right size.
    local made
    made=$(find "$out" -name '*.wav' -size "$((2 * LIB_BYTES + 44))c" | wc -l)
    [ "$made" -eq "$LIB_FILES" ] || { echo "orvik-convert wrote $made of $LIB_FILES files" >&2; exit 1; }
    rm -rf "$out" "$out2"
    awk -v o="$(spread "${otimes[@]}")" -v c="$(spread "${ctimes[@]}")" \
        -v r="$(spread "${ratios[@]}")" -v m="$(spread "${orss[@]}")" \
        -v cm="$(spread "${crss[@]}")" -v n="$LIB_FILES" -v runs="$RUNS" -v base="$base" 'BEGIN {
        split(o, O, " "); split(c, C, " "); split(r, R, " "); split(m, M, " "); split(cm, CM, " ")
        printf "  %d runs each          %10s %10s %10s %14s\n", runs, "median", "lowest", "highest", "median/file"
        printf "  orvik-convert, ms     %10d %10d %10d %12.1f us\n", O[1], O[2], O[3], O[1] * 1000 / n
        printf "  cp -r, ms             %10d %10d %10d %12.1f us\n", C[1], C[2], C[3], C[1] * 1000 / n
        printf "  orvik / cp: %.3f (medians); pairs %.3f to %.3f, median pair %.3f (goal <= 1.25)\n", O[1] / C[1], R[2], R[3], R[1]
        printf "  peak RSS, orvik-convert: median %d KiB (%d to %d); cp: median %d KiB\n", M[1], M[2], M[3], CM[1]
        printf "  bytes per entry (peak RSS / files): %.0f (median), %.0f (highest) (goal <= 400)\n", M[1] * 1024 / n, M[3] * 1024 / n
        printf "  beyond the %d KiB of a run over one file: %.0f bytes per entry (median)\n", base, (M[1] - base) * 1024 / n
    }'
    rm -rf "${WORK:?}/library"
    echo
}

if [ "$MODE" = library ]; then
    library_set
    exit 0
fi

if [ "$MODE" = ideal ] || [ "$MODE" = all ]; then
    [ -x "$IDEAL" ] || { echo "no ideal_convert at $IDEAL (-DORVIK_BUILD_BENCH=ON)" >&2; exit 1; }
    echo "orvik/ideal: $ROUNDS rounds of $RUNS alternated pairs each."
    for set in ${IDEAL_SETS:-small medium16 large compressed}; do
        case $set in
        small) ideal_set small 2000 65536 ;;
        small-floor) ideal_set small-floor 2000 65536 "$IDEAL" -a ;;
        small-safe) IDEAL_OPTS=-a ideal_set small-safe 2000 65536 ;;
        medium16) ideal_set medium16 20 16777216 ;;
        large) ideal_set large 1 268435456 ;;
        compressed) compressed_set ;;
        esac
    done
fi
[ "$MODE" = ideal ] && exit 0

echo "Medians of $RUNS runs (after one warm-up run each)."
bench_set small 2000 65536 "$SOX_SMALL"
bench_set medium 200 1048576 "$SOX_MEDIUM"
bench_set large 1 268435456 1
