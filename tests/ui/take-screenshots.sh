#!/bin/bash
# Drives the real program under Xvfb (no window manager) and saves pictures of
# the empty window, the window after a run with every entry status, and the
# open File menu. Looks at the window the way a user does; not part of CTest.
#
#   tests/ui/take-screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# Needs xvfb, xdotool and imagemagick (scripts/install-deps installs them).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
out=$(realpath -m "${2:-$root/build/screenshots}")
mkdir -p "$out"
# A fixed, short folder, since its name shows in every row of the pictures.
work=/tmp/orvik-screenshots
if [ -e "$work" ]; then
    echo "$work exists already; remove it first" >&2
    exit 1
fi
samples="$work/Samples"
mkdir -p "$samples"

# An Impulse Tracker sample: "IMPS", 8-bit data, C5 speed 8363 at byte 60.
its() { { printf 'IMPS'; head -c 56 /dev/zero; printf '\xab\x20\x00\x00'; head -c 16 /dev/zero
          head -c "$2" /dev/urandom; } >"$samples/$1"; }
# A Scream Tracker 3 sample: C2 speed 8363 at byte 32, "SCRS" at byte 76.
st3() { { head -c 32 /dev/zero; printf '\xab\x20\x00\x00'; head -c 40 /dev/zero; printf 'SCRS'
          head -c "$2" /dev/urandom; } >"$samples/$1"; }

st3 Bass.st3 4000
head -c 200 /dev/urandom >"$samples/Broken.its" # no magic: fails
its Hihat.its 3000
its Kick.its 6000
its Snare.its 5000
st3 Tom.st3 4000
touch "$samples/Hihat.wav" "$samples/Kick.wav" # targets that exist: prompts

Xvfb -displayfd 3 -screen 0 1024x700x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

"$build/orvik" >"$work/orvik.log" 2>&1 &
program=$!

find_window() { timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -1; }

main=$(find_window '^Orvik 1\.0$')
sleep 0.5
import -window "$main" "$out/empty.png"

# Add: type the folder, then the names, into Qt's file dialog.
xdotool windowfocus --sync "$main" key ctrl+a
open=$(find_window '^Open$')
xdotool windowfocus --sync "$open" type --delay 10 "$samples/"
xdotool key Return
sleep 0.5
xdotool type --delay 10 '"Bass.st3" "Broken.its" "Hihat.its" "Kick.its" "Snare.its" "Tom.st3"'
xdotool key Return
sleep 0.5
import -window "$main" "$out/added.png"

# Convert: Hihat.wav exists, answer No and cancel the rename (skipped);
# Kick.wav exists, answer Abort (Kick and later entries stay pending).
xdotool windowfocus --sync "$main" key F5
confirm=$(find_window '^Confirm$')
sleep 0.3
xdotool windowfocus --sync "$confirm" key n
rename=$(find_window '^Rename file$')
sleep 0.3
xdotool windowfocus --sync "$rename" key Escape
sleep 0.5
confirm=$(find_window '^Confirm$')
sleep 0.3
xdotool windowfocus --sync "$confirm" key a
sleep 1

# Select a row with the mouse, then move the pointer out of the way.
xdotool mousemove --window "$main" 120 134 click 1
xdotool mousemove --window "$main" 400 250
sleep 0.5
import -window "$main" "$out/statuses.png"

xdotool windowfocus --sync "$main" key alt+f
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$main")"
import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 40))+$((X - 20))+$((Y - 20))" +repage \
    "$out/file-menu.png"
xdotool key Escape

echo "Screenshots in $out"
