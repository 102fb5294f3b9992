#!/usr/bin/env bash
# The window on a desktop with a window manager but without a program to open
# HTML or WAVE files (PATH empty): F1 shows the help page in the program's own
# viewer; Add Folder (Ctrl+Shift+A) adds a folder's samples at every depth
# from the keyboard; Convert runs over a big sample slowed down by strace, and
# Stop is double-clicked as a hurried user does (two clicks 250 ms apart): the
# run stops and no new one starts, though Convert now sits under the mouse;
# Enter on a converted entry says, in a box, that nothing opened its WAVE
# file. Pictures of each screen land in OUTPUT_FOLDER (window-e2e-*.png);
# QT_SCALE_FACTOR is passed on.
#
#   window-e2e.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$(realpath "$1")
out=$(realpath -m "${2:-.}")
mkdir -p "$out"
name=window-e2e
source "$(dirname "$0")/e2e-lib.sh"
need Xvfb openbox xdotool import strace
strace=$(command -v strace)

samples="$work/samples"
mkdir -p "$samples/lib/deep" "$work/nopath"
its "$samples/lib/a-kick.its" 1 1 8363 3000
its "$samples/lib/deep/b-snare.its" 1 1 8363 2000
head -c 200 /dev/urandom >"$samples/lib/c-broken.its"
big="$samples/lib/m-big.its"
its "$big" 1 1 8363 0
truncate -s $((80 + 300 * 1024 * 1024)) "$big"
its "$samples/lib/z-tail.its" 1 1 8363 1000

start_xvfb
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

# No xdg-open, no browser: the desktop opens nothing.
(cd "$samples" && env -u BROWSER PATH="$work/nopath" QT_QPA_PLATFORM=xcb \
    "$strace" -f -qq -o /dev/null -e trace=read,pread64 \
    -e inject=read,pread64:delay_exit=20000 -P "$big" "$program") >"$work/orvik.log" 2>&1 &
app_pid=$!
orvik_pid() { pgrep -P "$app_pid" -x orvik | head -n 1; }
big_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -qF -- "$big"; }

main=$(wait_window '^Orvik 1\.0$')
[ -n "$main" ] || fail "the main window did not appear: $(cat "$work/orvik.log")"
xdotool windowactivate --sync "$main"
pid=$(orvik_pid)

# --- F1 without a browser: the own viewer -----------------------------------
xdotool key F1
help=$(wait_window '^Orvik Help$')
[ -n "$help" ] || fail "F1 showed nothing"
sleep 0.5
import -window "$help" "$out/window-e2e-help.png"
xdotool windowactivate --sync "$help" key Escape
wait_gone "$help"

# --- Add Folder from the keyboard --------------------------------------------
xdotool windowactivate --sync "$main" key ctrl+shift+a
dialog=$(wait_window '^Add Folder$')
[ -n "$dialog" ] || fail "Ctrl+Shift+A opened no folder dialog"
xdotool windowactivate --sync "$dialog"
xdotool key ctrl+a
xdotool type --delay 10 "$samples/lib"
xdotool key Return
sleep 0.5
import -window root "$out/window-e2e-addfolder.png"
# Enter in the folder's own view chooses it.
if xdotool search --onlyvisible --name '^Add Folder$' >/dev/null 2>&1; then
    xdotool key Return
fi
wait_gone "$dialog"
sleep 0.5
import -window "$main" "$out/window-e2e-added.png"

# --- Convert, then Stop double-clicked ----------------------------------------
xdotool windowactivate --sync "$main" key F5
wait_file "$samples/lib/a-kick.wav"
for _ in $(seq 100); do big_open "$pid" && break; sleep 0.05; done
big_open "$pid" || fail "the big sample is not being converted"
sleep 0.3
import -window "$main" "$out/window-e2e-running.png"
# The Stop button: the fourth on the tool bar, after Add, Add Folder, Clear and
# a separator; its place comes from the picture of the bar (a red sign),
# above the list, where a failed entry shows a red cross.
eval "$(xdotool getwindowgeometry --shell "$main")"
stop_at=$(convert "$out/window-e2e-running.png" -crop "${WIDTH}x$((56 * ${QT_SCALE_FACTOR:-1}))+0+0" txt:- |
    awk -F'[,: ]+' '/#[CDEF][0-9A-F][0-5][0-9A-F][0-5][0-9A-F]/ { x += $1; y += $2; n++ }
                    END { if (n > 20) printf "%d %d", x / n, y / n }')
[ -n "$stop_at" ] || fail "no Stop button found on the tool bar"
read -r sx sy <<<"$stop_at"
xdotool mousemove --window "$main" "$sx" "$sy" click --repeat 2 --delay 250 1
sleep 1.5
big_open "$pid" && fail "the run did not stop"
! xdotool search --onlyvisible --name '^Confirm$' >/dev/null 2>&1 ||
    fail "the second click started a new run (it asks about a-kick.wav)"
[ ! -e "$samples/lib/z-tail.wav" ] || fail "the run went on after Stop"
xdotool mousemove --window "$main" 300 250
sleep 0.3
import -window "$main" "$out/window-e2e-stopped.png"

# --- Enter on a converted entry, with nothing to open it ------------------------
xdotool key Home Return
box=$(wait_window '^Orvik$')
[ -n "$box" ] || fail "opening a WAVE file with no player showed nothing"
sleep 0.3
import -window "$box" "$out/window-e2e-cannot-open.png"
xdotool windowactivate --sync "$box" key Escape
wait_gone "$box"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself: $(cat "$work/orvik.log")"
echo "window-e2e: passed; pictures in $out"
