#!/bin/bash
# Drags files and a folder onto the real program under Xvfb (no window
# manager), the way a file manager would: DragSource offers the paths, the
# mouse is moved by xdotool, and the program receives a real X11 drop. Saves
# pictures of the list after the drops, of a tool tip and of the entry menu.
# Not part of CTest.
#
#   tests/ui/drop-screenshot.sh [BUILD_DIR] [OUT_DIR]
#
# Needs xvfb, xdotool and imagemagick (scripts/install-deps installs them).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
out=$(realpath -m "${2:-$root/build/screenshots}")
mkdir -p "$out"
# A fixed, short folder, since its name shows in every row of the pictures.
work=/tmp/orvik-drop
if [ -e "$work" ]; then
    echo "$work exists already; remove it first" >&2
    exit 1
fi

# An Impulse Tracker sample: "IMPS", 8-bit data, C5 speed 8363 at byte 60.
its() { mkdir -p "$(dirname "$work/$1")"
        { printf 'IMPS'; head -c 56 /dev/zero; printf '\xab\x20\x00\x00'; head -c 16 /dev/zero
          head -c 3000 /dev/urandom; } >"$work/$1"; }
its Loose/Lead.its
its Loose/Broken.its && head -c 200 /dev/urandom >"$work/Loose/Broken.its" # no magic: fails
its Library/Bass/Bass.its
its Library/Bass/Sub.ITS
its Library/Drums/Kick.its
its Library/Drums/Snare.st3
its Library/Drums/Toms/TomHigh.s3i
its "Library/Pads and strings recorded from the old synthesizer/Warm pad.its"
echo notes >"$work/Library/Bass/notes.txt"

Xvfb -displayfd 3 -screen 0 1024x700x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

"$build/orvik" >"$work/orvik.log" 2>&1 &
pids+=($!)
find_window() { timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -1; }
main=$(find_window '^Orvik 1\.0$')
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$X main_y=$Y

# Drags from a new DragSource offering "$@" to the middle of the list and
# prints the action the program chose.
drag() {
    rm -f "$work/drag.log"
    "$build/tests/ui/DragSource" "$@" >"$work/drag.log" 2>"$work/drag.err" &
    pids+=($!)
    local source
    source=$(find_window '^Drag source$')
    sleep 0.3
    xdotool mousemove --sync 100 40 mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove --sync $((100 + step * (main_x + 250 - 100) / 10)) \
            $((40 + step * (main_y + 150 - 40) / 10))
        sleep 0.05
    done
    sleep 0.3
    xdotool mouseup 1
    for _ in $(seq 30); do [ -s "$work/drag.log" ] && break; sleep 0.1; done
    echo "drop of $# item(s): the program chose '$(cat "$work/drag.log")'"
    kill "${pids[-1]}" 2>/dev/null || true
    sleep 0.3
}

# Two loose files, converted: one converts, one fails.
drag "$work/Loose/Lead.its" "$work/Loose/Broken.its"
xdotool windowfocus --sync "$main" key F5
sleep 1
# Then the library folder, and Lead.its again: added once.
drag "$work/Library" "$work/Loose/Lead.its"
xdotool mousemove 1000 680
sleep 0.5
import -window "$main" "$out/dropped.png"

# Rows are 18 pixels high; the first begins 52 pixels below the window's top.
row_y() { echo $((52 + $1 * 18 + 9)); }

# The tool tip of the row that is cut off, the sixth: Qt shows tips in the
# active window only.
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 290 "$(row_y 5)"
sleep 0.2
xdotool mousemove --window "$main" 300 "$(row_y 5)"
sleep 1.5
# A tip too wide for the room right of the pointer opens to its left.
import -window root -crop "1024x$((HEIGHT + 40))+0+$((main_y - 20))" +repage "$out/tooltip.png"

# The entry menu of the converted entry, the seventh, from the keyboard.
xdotool mousemove 1000 680
xdotool mousemove --window "$main" 120 "$(row_y 6)" click 1
xdotool key shift+F10
sleep 0.5
import -window root -crop "$((WIDTH + 120))x$((HEIGHT + 80))+$((main_x - 60))+$((main_y - 20))" \
    +repage "$out/entry-menu.png"
xdotool key Escape

echo "Screenshots in $out"
