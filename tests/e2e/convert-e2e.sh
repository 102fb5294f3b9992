#!/usr/bin/env bash
# Converts a few samples the way a user does: the program on its own X
# server, files added through the open dialog with the keyboard, F5, the
# overwrite prompt answered twice (Yes, then No and a new name in the rename
# dialog); then the WAVE files on disk are checked and a screenshot is kept.
#
#   convert-e2e.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$(realpath "$1")
out=$(realpath "${2:-.}")
name=convert-e2e
source "$(dirname "$0")/e2e-lib.sh"
need Xvfb xdotool import od

# --- Sample files -----------------------------------------------------------

# st3 NAME C2SPEED DATABYTES: C2 speed at 32, "SCRS" at 76, data from 80.
st3() {
    {
        printf '\x01'; head -c 31 /dev/zero
        printf "$(le32 "$2")"; head -c 40 /dev/zero
        printf 'SCRS'
        head -c "$3" /dev/urandom
    } >"$1"
}

samples="$work/samples"
mkdir "$samples"
its "$samples/kick.its" 1 1 22050 1000    # 8-bit signed
its "$samples/hat.its" 3 1 44100 800      # 16-bit
st3 "$samples/snare.st3" 8363 500         # 8-bit unsigned
for f in kick.its hat.its snare.st3; do
    [ "$(stat -c %s "$samples/$f")" -gt 80 ] || fail "could not write $f"
done
# Two targets are in the way already.
printf 'old' >"$samples/kick.wav"
printf 'old' >"$samples/snare.wav"

# --- Server and program -----------------------------------------------------

start_xvfb
# Started in the samples' folder, where the open dialog starts too, so that
# the names typed there are found even if the folder typed first is slow to
# be opened on a busy machine.
(cd "$samples" && QT_QPA_PLATFORM=xcb exec "$program") >"$work/orvik.log" 2>&1 &
app_pid=$!

main=$(wait_window '^Orvik 1\.0$')
[ -n "$main" ] || fail "the main window did not appear: $(cat "$work/orvik.log")"

# --- Add: Ctrl+A, a folder, then three names in the file name field ---------

add_files "$main" "$samples" '"kick.its" "hat.its" "snare.st3"'

# --- Convert: F5; hat.its is new, kick.wav is replaced, snare gets a new name

xdotool windowfocus --sync "$main" key F5
confirm=$(wait_window '^Confirm$')
[ -n "$confirm" ] || fail "no overwrite prompt for kick.wav"
import -window root "$out/convert-e2e-prompt.png"
xdotool windowfocus --sync "$confirm" key y
wait_gone "$confirm"

confirm=$(wait_window '^Confirm$')
[ -n "$confirm" ] || fail "no overwrite prompt for snare.wav"
xdotool windowfocus --sync "$confirm" key n
rename=$(wait_window '^Rename file$')
[ -n "$rename" ] || fail "the rename dialog did not appear"
xdotool windowfocus --sync "$rename"
xdotool key ctrl+a
xdotool type --delay 10 'snare-renamed.wav'
xdotool key Return
wait_gone "$rename"
wait_file "$samples/snare-renamed.wav"
wait_file "$samples/hat.wav"

# The window repaints itself once the run is over and events flow again.
xdotool search --sync --onlyvisible --name '^Orvik 1\.0$' >/dev/null
sleep 0.5
import -window root "$out/convert-e2e.png"

# --- The files on disk ------------------------------------------------------

u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
text4() { dd if="$1" bs=1 skip="$2" count=4 2>/dev/null; }

# check_wave FILE RATE DATABYTES (RATE - to leave it unchecked)
check_wave() {
    local f=$1
    [ "$(text4 "$f" 0)" = RIFF ] || fail "$f: no RIFF"
    [ "$(text4 "$f" 8)" = WAVE ] || fail "$f: no WAVE"
    [ "$(text4 "$f" 12)" = 'fmt ' ] || fail "$f: no fmt chunk"
    [ "$(u16 "$f" 20)" = 1 ] || fail "$f: not PCM"
    [ "$(u16 "$f" 22)" = 1 ] || fail "$f: not mono"
    [ "$(u16 "$f" 34)" = 16 ] || fail "$f: not 16-bit"
    [ "$2" = - ] || [ "$(u32 "$f" 24)" = "$2" ] || fail "$f: rate $(u32 "$f" 24), not $2"
    [ "$(text4 "$f" 36)" = data ] || fail "$f: no data chunk"
    [ "$(u32 "$f" 40)" = "$3" ] || fail "$f: $(u32 "$f" 40) data bytes, not $3"
    [ "$(stat -c %s "$f")" = $((44 + $3)) ] || fail "$f: wrong file size"
    [ "$(u32 "$f" 4)" = $((36 + $3)) ] || fail "$f: wrong RIFF size"
}
check_wave "$samples/kick.wav" 22050 2000
check_wave "$samples/hat.wav" - 800
check_wave "$samples/snare-renamed.wav" 8363 1000
[ "$(cat "$samples/snare.wav")" = old ] || fail "snare.wav was overwritten"
for f in kick.its hat.its snare.st3; do
    [ -e "$samples/$f" ] || fail "$f was removed"
done

# 8-bit data in the high byte, zero in the low byte: the first sample of
# kick.its comes back shifted up by eight bits.
first=$(od -An -t u1 -j 80 -N 1 "$samples/kick.its" | tr -d ' ')
[ "$(u16 "$samples/kick.wav" 44)" = $((first * 256)) ] || fail "kick.wav: first sample wrong"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself: $(cat "$work/orvik.log")"
echo "convert-e2e: passed; screenshots in $out"
