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
for tool in Xvfb openbox xdotool import compare strace; do
    if ! command -v "$tool" >/dev/null; then
        echo "stop-e2e: $tool is missing (scripts/install-deps installs it)" >&2
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
    local status=$?
    if [ -n "$app_pid" ]; then
        # The program under strace first, then strace.
        pkill -P "$app_pid" -x orvik 2>/dev/null || true
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

fail() {
    echo "stop-e2e: $*" >&2
    import -window root "$out/stop-e2e-failure.png" 2>/dev/null || true
    exit 1
}

# --- Samples ----------------------------------------------------------------

le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
# its NAME DATABYTES: an 8-bit signed Impulse Tracker sample at 8363 Hz.
its() {
    { printf 'IMPS'; head -c 14 /dev/zero; printf '\x01'; head -c 27 /dev/zero; printf '\x01'
      head -c 13 /dev/zero; printf "$(le32 8363)"; head -c 16 /dev/zero
      head -c "$2" /dev/urandom; } >"$1"
}

samples="$work/samples"
mkdir "$samples"
its "$samples/a-kick.its" 3000
its "$samples/b-hat.its" 2000
its "$samples/c-snare.its" 2500
its "$samples/z-tail.its" 1000
big="$samples/m-big.its"
its "$big" 0
big_mib=300
truncate -s $((80 + big_mib * 1024 * 1024)) "$big"

# --- Server, window manager, program ----------------------------------------

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display <&3 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
exec 3<&-
export DISPLAY=":$display"
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

# Every read of the big sample takes 20 ms longer: a run of several seconds.
QT_QPA_PLATFORM=xcb strace -f -qq -o /dev/null -e trace=read \
    -e inject=read:delay_exit=20000 -P "$big" "$program" >"$work/orvik.log" 2>&1 &
app_pid=$!

wait_window() {
    timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
wait_gone() {
    local deadline=$((SECONDS + 20))
    while xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; do
        [ $SECONDS -lt $deadline ] || fail "window $1 did not close"
        sleep 0.1
    done
}
# The program's process (strace's child) and its thread count.
orvik_pid() { pgrep -P "$app_pid" -x orvik | head -n 1; }
threads() { ls "/proc/$1/task" | wc -l; }
# Pixels that differ between two pictures.
changed() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

main=$(wait_window '^Orvik 1\.0$')
[ -n "$main" ] || fail "the main window did not appear: $(cat "$work/orvik.log")"
xdotool windowactivate --sync "$main"
pid=$(orvik_pid)
[ -n "$pid" ] || fail "no orvik process under strace"
import -window "$main" "$out/stop-e2e-empty.png"

# --- Add the five files through the open dialog -----------------------------

xdotool key ctrl+a
open=$(wait_window '^Open$')
[ -n "$open" ] || fail "the open dialog did not appear"
xdotool windowactivate --sync "$open"
xdotool key ctrl+a
xdotool type --delay 10 "$samples"
xdotool key Return
xdotool key ctrl+a
xdotool type --delay 10 '"a-kick.its" "b-hat.its" "c-snare.its" "m-big.its" "z-tail.its"'
xdotool key Return
wait_gone "$open"
xdotool windowactivate --sync "$main"
sleep 0.3
idle_threads=$(threads "$pid")

# --- Convert, and look at the window mid-run ---------------------------------

xdotool key F5
deadline=$((SECONDS + 20))
for f in a-kick b-hat c-snare; do
    until [ -s "$samples/$f.wav" ]; do
        [ $SECONDS -lt $deadline ] || fail "$f.wav did not appear"
        sleep 0.05
    done
done
[ "$(threads "$pid")" -gt "$idle_threads" ] || fail "no worker thread runs the conversion"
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
[ "$(threads "$pid")" -gt "$idle_threads" ] || fail "the run ended before it was stopped"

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
[ "$(threads "$pid")" -gt "$idle_threads" ] || fail "Esc on the open menu stopped the run"
xdotool mousemove --window "$main" 250 200 click 1
sleep 0.2

# --- Stop: Esc in the main window ---------------------------------------------

start_ns=$(date +%s%N)
xdotool key Escape
until [ "$(threads "$pid")" -le "$idle_threads" ]; do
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
