#!/usr/bin/env bash
# A long run in the real window, on its own X server with a window manager:
# three small samples, a sparse one of several hundred MB (made here, deleted
# at the end) whose reads strace slows down, and one more small sample after
# it. Mid-run the small ones are done and shown, the progress bar moves, and
# the File menu opens; Esc then stops the run within a second. The files on
# disk are checked: the small ones converted, nothing of the big one or of
# the last one written, no temporary file, every source still there.
#
#   stop-e2e.sh PROGRAM OUTPUT_FOLDER
#
# Screenshots land in OUTPUT_FOLDER (stop-e2e-*.png). QT_SCALE_FACTOR is
# passed on, so the same run can be looked at with the window scaled.
set -euo pipefail

program=$(realpath "$1")
out=$(realpath -m "${2:-.}")
mkdir -p "$out"
name=stop-e2e
source "$(dirname "$0")/e2e-lib.sh"
need Xvfb openbox xdotool import compare strace

# --- Samples ----------------------------------------------------------------

samples="$work/samples"
mkdir "$samples"
# 8-bit signed samples at 8363 Hz.
its "$samples/a-kick.its" 1 1 8363 3000
its "$samples/b-hat.its" 1 1 8363 2000
its "$samples/c-snare.its" 1 1 8363 2500
its "$samples/z-tail.its" 1 1 8363 1000
big="$samples/m-big.its"
its "$big" 1 1 8363 0
big_mib=300
truncate -s $((80 + big_mib * 1024 * 1024)) "$big"

# --- Server, window manager, program ----------------------------------------

start_xvfb
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

# Every read of the big sample takes 20 ms longer: a run of several seconds.
# Started in the samples' folder, as in convert-e2e.sh.
(cd "$samples" && QT_QPA_PLATFORM=xcb exec strace -f -qq -o /dev/null -e trace=read,pread64 \
    -e inject=read,pread64:delay_exit=20000 -P "$big" "$program") >"$work/orvik.log" 2>&1 &
app_pid=$!

# The program's process (strace's child), its thread count, and whether it
# has the big sample open: the sign that its conversion goes on (a thread
# count alone also moves with Qt's own helper threads, such as the open
# dialog's, which end on their own time).
orvik_pid() { pgrep -P "$app_pid" -x orvik | head -n 1; }
threads() { ls "/proc/$1/task" | wc -l; }
big_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -qF -- "$big"; }
# Pixels that differ between two pictures.
changed() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

main=$(wait_window '^Orvik 1\.0$')
[ -n "$main" ] || fail "the main window did not appear: $(cat "$work/orvik.log")"
xdotool windowactivate --sync "$main"
pid=$(orvik_pid)
[ -n "$pid" ] || fail "no orvik process under strace"
import -window "$main" "$out/stop-e2e-empty.png"

# --- Add the five files through the open dialog -----------------------------

add_files "$main" "$samples" '"a-kick.its" "b-hat.its" "c-snare.its" "m-big.its" "z-tail.its"'
xdotool windowactivate --sync "$main"
sleep 0.3

# --- Convert, and look at the window mid-run ---------------------------------

xdotool key F5
for f in a-kick b-hat c-snare; do
    wait_file "$samples/$f.wav"
done
[ "$(threads "$pid")" -gt 1 ] || fail "no worker thread runs the conversion"
sleep 0.5
import -window "$main" "$out/stop-e2e-running-1.png"
# The bar moves on while the big file is converted (nothing else changes).
for _ in $(seq 10); do
    sleep 0.5
    import -window "$main" "$out/stop-e2e-running-2.png"
    moved=$(changed "$out/stop-e2e-running-1.png" "$out/stop-e2e-running-2.png")
    [ "$moved" -gt 0 ] && break
done
[ "$moved" -gt 0 ] || fail "the window did not change while the big file was converted"
big_open "$pid" || fail "the run ended before it was stopped"

# The File menu opens mid-run; Esc closes it (and only it), a click in the
# list leaves the menu bar.
xdotool key alt+f
sleep 0.4
import -window root "$out/stop-e2e-menu.png"
import -window "$main" "$out/stop-e2e-menu-main.png"
menu_pixels=$(changed "$out/stop-e2e-running-2.png" "$out/stop-e2e-menu-main.png")
[ "$menu_pixels" -gt 200 ] || fail "Alt+F did not open the File menu during the run"
xdotool key Escape
sleep 0.3
big_open "$pid" || fail "Esc on the open menu stopped the run"
xdotool mousemove --window "$main" 250 200 click 1
sleep 0.2

# --- Stop: Esc in the main window ---------------------------------------------

start_ns=$(date +%s%N)
xdotool key Escape
while big_open "$pid"; do
    [ $(( ($(date +%s%N) - start_ns) / 1000000 )) -lt 5000 ] || fail "the run did not stop"
    sleep 0.01
done
stop_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
echo "stop-e2e: the run ended ${stop_ms} ms after Esc"
[ "$stop_ms" -lt 1000 ] || fail "the run took ${stop_ms} ms to stop"
sleep 0.3
import -window "$main" "$out/stop-e2e-stopped.png"

# --- The files on disk ----------------------------------------------------------

u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
for f in a-kick:3000 b-hat:2000 c-snare:2500; do
    name=${f%%:*}
    bytes=${f##*:}
    [ "$(u32 "$samples/$name.wav" 40)" = $((2 * bytes)) ] || fail "$name.wav: wrong data size"
    [ "$(stat -c %s "$samples/$name.wav")" = $((44 + 2 * bytes)) ] || fail "$name.wav: wrong size"
done
[ ! -e "$samples/m-big.wav" ] || fail "m-big.wav was written although the run was stopped"
[ ! -e "$samples/z-tail.wav" ] || fail "z-tail.wav was written after the stop"
left=$(find "$samples" -name '*.tmp' -o -name '.orvik-*' | wc -l)
[ "$left" = 0 ] || fail "temporary files left: $(ls -a "$samples")"
for f in a-kick b-hat c-snare m-big z-tail; do
    [ -e "$samples/$f.its" ] || fail "$f.its was removed"
done
[ "$(stat -c %s "$big")" = $((80 + big_mib * 1024 * 1024)) ] || fail "m-big.its changed"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself: $(cat "$work/orvik.log")"
echo "stop-e2e: passed; screenshots in $out"
