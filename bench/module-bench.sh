#!/bin/bash
# Times ripping XM and MOD modules against converting the same samples as
# loose files.
#
# Run by hand, not in CI:  bench/module-bench.sh [path/to/orvik-convert]
# (default: build/cli/orvik-convert, a Release build).
#
# The corpus's .xm and .mod modules (../shared/corpus/modules-xm, or
# CORPUS_XM) are copied until the copies hold about TARGET_MB (100) MB. Each
# sample with data of each copy is also written as a loose Impulse Tracker
# sample (.its) holding the module's stored bytes unchanged, with the header
# flags that make the converter decode them the same way (8/16-bit, signed,
# delta for XM, split stereo), so both runs decode and write the same WAVE
# data. With warm caches and the outputs deleted (and synced) before every
# run, RUNS runs (default 5) of each, one after the other:
#   modules   orvik-convert -j 1 -q -r MODULES -o OUT
#   loose     orvik-convert -j 1 -q -r LOOSE -o OUT
# Prints the median elapsed times, their ratio (goal: at most 1.3), the WAVE
# bytes written (the same for both), MB/s of output, and the peak resident
# memory of one run of each (GNU time).
set -euo pipefail

REPO=$(cd "$(dirname "$0")/.." && pwd)
EXE=${1:-$REPO/build/cli/orvik-convert}
CORPUS_XM=${CORPUS_XM:-$REPO/../shared/corpus/modules-xm}
TARGET_MB=${TARGET_MB:-100}
RUNS=${RUNS:-5}
[ -x "$EXE" ] || { echo "no orvik-convert at $EXE" >&2; exit 1; }
[ -d "$CORPUS_XM" ] || { echo "no corpus at $CORPUS_XM" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

WORK=${BENCH_DIR:-$(mktemp -d "$REPO/build/module-bench.XXXXXX")}
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/modules" "$WORK/loose"

python3 - "$CORPUS_XM" "$WORK" "$TARGET_MB" <<'EOF'
import os, struct, sys

corpus, work, target_mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = sorted(f for f in os.listdir(corpus) if f.lower().endswith((".xm", ".mod")))


def xm_samples(d):
    """(name, stored bytes, 16-bit, stereo, delta) for each XM sample with data."""
    out = []
    version, header = struct.unpack_from("<HI", d, 58)
    patterns, instruments = struct.unpack_from("<HH", d, 70)
    at = 60 + header
    for _ in range(patterns):
        length, = struct.unpack_from("<I", d, at)
        size, = struct.unpack_from("<H", d, at + 7)
        at += max(length, 9) + size
    for _ in range(instruments):
        if at + 29 > len(d):
            break
        size, = struct.unpack_from("<I", d, at)
        count, = struct.unpack_from("<H", d, at + 27)
        heads = [d[at + size + 40 * s: at + size + 40 * s + 40] for s in range(count)]
        data = at + size + 40 * count
        for h in heads:
            length, = struct.unpack_from("<I", h, 0)
            if length and data < len(d):
                out.append((d[data:data + length], bool(h[14] & 0x10), bool(h[14] & 0x20), True))
            data += length
        at = data
    return out


SIGNATURES = {b"M.K.": 4, b"6CHN": 6, b"8CHN": 8, b"FLT4": 4, b"CD61": 6, b"FA06": 6, b"4CHN": 4,
              b"2CHN": 2}


def mod_samples(d):
    channels = SIGNATURES[d[1080:1084]]
    orders = d[952:1080]
    highest = 0
    for o in orders:
        if o > 0x7F:
            break
        highest = max(highest, o)
    data = 1084 + (highest + 1) * 256 * channels
    out = []
    for i in range(31):
        words, = struct.unpack_from(">H", d, 20 + 30 * i + 22)
        if words and data < len(d):
            out.append((d[data:data + 2 * words], False, False, False))
        data += 2 * words
    return out


def its(stored, bits16, stereo, delta):
    value = 2 if bits16 else 1
    frames = len(stored) // value // (2 if stereo else 1)
    h = bytearray(80)
    h[0:4] = b"IMPS"
    h[17] = 64
    h[18] = 1 | (2 if bits16 else 0) | (4 if stereo else 0)
    h[19] = 64
    h[46] = 1 | (4 if delta else 0)
    struct.pack_into("<IIIIIII", h, 48, frames, 0, 0, 8363, 0, 0, 80)
    return bytes(h) + stored


total, copy = 0, 0
while total < target_mb * 1000 * 1000:
    for f in files:
        d = open(os.path.join(corpus, f), "rb").read()
        stem, ext = os.path.splitext(f)
        name = f"{stem}-{copy:03d}{ext}"
        open(os.path.join(work, "modules", name), "wb").write(d)
        samples = xm_samples(d) if d.startswith(b"Extended Module: ") else mod_samples(d)
        folder = os.path.join(work, "loose", f"{stem}-{copy:03d}")
        os.makedirs(folder, exist_ok=True)
        for n, s in enumerate(samples, 1):
            open(os.path.join(folder, f"{n:03d}.its"), "wb").write(its(*s))
        total += len(d)
    copy += 1
print(f"{copy} copies of {len(files)} modules: {total / 1e6:.1f} MB of modules")
EOF

run() { # SOURCE: one timed run into a fresh output folder; prints seconds
    rm -rf "$WORK/out"
    sync
    local start end
    start=$(date +%s.%N)
    "$EXE" -j 1 -q -r "$WORK/$1" -o "$WORK/out" >/dev/null || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Warm the caches.
"$EXE" -j 1 -q -r "$WORK/modules" -o "$WORK/out" >/dev/null || true
"$EXE" -j 1 -q -r "$WORK/loose" -o "$WORK/out2" >/dev/null || true
modules_bytes=$(find "$WORK/out" -name '*.wav' -printf '%s\n' | awk '{s += $1 - 44} END {print s}')
loose_bytes=$(find "$WORK/out2" -name '*.wav' -printf '%s\n' | awk '{s += $1 - 44} END {print s}')
rm -rf "$WORK/out2"

m=() l=()
for _ in $(seq "$RUNS"); do
    m+=("$(run modules)")
    l+=("$(run loose)")
done
mt=$(printf '%s\n' "${m[@]}" | median)
lt=$(printf '%s\n' "${l[@]}" | median)

peak() { # SOURCE: peak resident memory of one run, kB
    rm -rf "$WORK/out"
    /usr/bin/time -f '%M' "$EXE" -j 1 -q -r "$WORK/$1" -o "$WORK/out" 2>&1 >/dev/null | tail -1
}

echo "WAVE data written: modules $modules_bytes bytes, loose $loose_bytes bytes"
printf 'modules: median %.3f s, %.1f MB/s of output, peak %s kB\n' "$mt" \
    "$(echo "$modules_bytes / $mt / 1000000" | bc -l)" "$(peak modules)"
printf 'loose:   median %.3f s, %.1f MB/s of output, peak %s kB\n' "$lt" \
    "$(echo "$loose_bytes / $lt / 1000000" | bc -l)" "$(peak loose)"
printf 'modules/loose: %.2f (goal: at most 1.3)\n' "$(echo "$mt / $lt" | bc -l)"
