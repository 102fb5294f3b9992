#!/usr/bin/env bash
# Rips a module the way a user does: the program on its own X server, the
# module added through the open dialog beside a loose sample, F5; its samples
# land in a folder named after it. A second F5 asks once about the module's
# WAVE files that exist, and Yes replaces every one of them. A third run rips
# an XM and a MOD module added through the dialog. The files on disk are
# checked after each run and a screenshot is kept. Last, with Keep
# Instruments switched on in the File menu, a module with instruments gets an
# SFZ file beside its WAVE files.
#
#   module-e2e.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail

program=$(realpath "$1")
out=$(realpath "${2:-.}")
name=module-e2e
source "$(dirname "$0")/e2e-lib.sh"
need Xvfb xdotool import od

# --- Files ------------------------------------------------------------------

samples="$work/samples"
mkdir "$samples"
# A small IT module: "Kick" (8-bit, 64 frames), an empty slot, a compressed
# stereo sample without a name, and "a/b:cé" (16-bit, 32 frames).
cp "$(dirname "$0")/../fuzz/seeds/it-module" "$samples/tune.it"
# "Lead" plays "Low" below C-5 and "High" from C-5 on; "Empty" plays nothing.
cp "$(dirname "$0")/../fuzz/seeds/it-module-instruments" "$samples/band.it"
its "$samples/kick.its" 1 1 22050 1000

# --- Server and program -----------------------------------------------------

start_xvfb
(cd "$samples" && QT_QPA_PLATFORM=xcb exec "$program") >"$work/orvik.log" 2>&1 &
app_pid=$!
main=$(wait_window '^Orvik 1\.0$')
[ -n "$main" ] || fail "the main window did not appear: $(cat "$work/orvik.log")"

add_files "$main" "$samples" '"tune.it" "kick.its"'

# --- First run: nothing exists, nothing is asked ----------------------------

folder="$samples/tune"
xdotool windowfocus --sync "$main" key F5
wait_file "$samples/kick.wav"
wait_file "$folder/01 - Kick.wav"
wait_file "$folder/03.wav"
wait_file "$folder/04 - a_b_cé.wav"
! xdotool search --onlyvisible --name '^Confirm$' >/dev/null 2>&1 || fail "asked on the first run"

u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
# check_wave FILE CHANNELS RATE DATABYTES
check_wave() {
    [ "$(u16 "$1" 22)" = "$2" ] || fail "$1: $(u16 "$1" 22) channels, not $2"
    [ "$(u32 "$1" 24)" = "$3" ] || fail "$1: rate $(u32 "$1" 24), not $3"
    [ "$(u32 "$1" 40)" = "$4" ] || fail "$1: $(u32 "$1" 40) data bytes, not $4"
    [ "$(stat -c %s "$1")" = $((44 + $4)) ] || fail "$1: wrong file size"
}
check_wave "$folder/01 - Kick.wav" 1 8363 128
check_wave "$folder/03.wav" 2 8363 16
check_wave "$folder/04 - a_b_cé.wav" 1 8363 64
[ "$(ls "$folder" | wc -l)" = 3 ] || fail "the folder holds more than the three samples: $(ls "$folder")"
sleep 0.5
import -window root "$out/module-e2e.png"

# --- Second run: every WAVE file is in the way --------------------------------

# The list is sorted: kick.its first, then tune.it with its three files.
# Yes for kick.wav, Yes for the module's one question.
for f in "$samples/kick.wav" "$folder/01 - Kick.wav" "$folder/03.wav" "$folder/04 - a_b_cé.wav"; do
    printf 'old' >"$f"
done
xdotool windowfocus --sync "$main" key F5
answer() {
    local confirm
    confirm=$(wait_window '^Confirm$')
    [ -n "$confirm" ] || fail "no overwrite prompt for $1"
    [ -z "${2:-}" ] || import -window root "$out/module-e2e-prompt.png"
    xdotool windowfocus --sync "$confirm" key "$3"
    wait_gone "$confirm"
}
answer kick.wav "" y
answer "the module" shot y
# One answer for the module: no more questions, and each of its files is
# replaced.
for _ in $(seq 50); do
    [ "$(stat -c %s "$folder/04 - a_b_cé.wav")" = $((44 + 64)) ] && break
    sleep 0.1
done
sleep 0.5
! xdotool search --onlyvisible --name '^Confirm$' >/dev/null 2>&1 || fail "asked again for the module"
check_wave "$samples/kick.wav" 1 22050 2000
check_wave "$folder/01 - Kick.wav" 1 8363 128
check_wave "$folder/03.wav" 2 8363 16
check_wave "$folder/04 - a_b_cé.wav" 1 8363 64
[ -e "$samples/tune.it" ] || fail "tune.it was removed"
import -window root "$out/module-e2e-second.png"

# --- Third run: an XM and a MOD module ---------------------------------------

# The XM: "Lead" (8-bit, relative note -21, finetune -44), an empty sample,
# a 16-bit one, "Stereo" (8-bit, 2 channels) and an ADPCM one; the MOD: "smp0"
# (finetune -8), an empty slot, "smp2" (finetune +7).
cp "$(dirname "$0")/../fuzz/seeds/xm-module" "$samples/song.xm"
cp "$(dirname "$0")/../fuzz/seeds/mod-module" "$samples/beat.mod"
add_files "$main" "$samples" '"song.xm" "beat.mod"'
xdotool windowfocus --sync "$main" key F5
wait_file "$samples/song/05.wav"
wait_file "$samples/beat/03 - smp2.wav"
sleep 0.5
check_wave "$samples/song/01 - Lead.wav" 1 2437 32
check_wave "$samples/song/03.wav" 1 8363 32
check_wave "$samples/song/04 - Stereo.wav" 2 8363 32
check_wave "$samples/song/05.wav" 1 8363 16
check_wave "$samples/beat/01 - smp0.wav" 1 7894 32
check_wave "$samples/beat/03 - smp2.wav" 1 8797 16
[ "$(ls "$samples/song" | wc -l)" = 4 ] || fail "song/ holds other files: $(ls "$samples/song")"
[ "$(ls "$samples/beat" | wc -l)" = 2 ] || fail "beat/ holds other files: $(ls "$samples/beat")"
! xdotool search --onlyvisible --name '^Confirm$' >/dev/null 2>&1 || fail "asked on the XM/MOD run"
import -window root "$out/module-e2e-xm-mod.png"

# --- Keep Instruments: the SFZ file beside the module's WAVE files -----------

xdotool windowfocus --sync "$main" key ctrl+n
xdotool windowfocus --sync "$main" key alt+f
sleep 0.3
xdotool key i
sleep 0.3
add_files "$main" "$samples" '"band.it"'
xdotool windowfocus --sync "$main" key F5
sfz="$samples/band/01 - Lead.sfz"
wait_file "$sfz"
wait_file "$samples/band/02 - High.wav"
[ "$(ls "$samples/band" | tr '\n' '|')" = "01 - Lead.sfz|01 - Low.wav|02 - High.wav|" ] ||
    fail "band holds $(ls "$samples/band")"
grep -qx 'sample=01 - Low.wav' "$sfz" || fail "the SFZ file does not name 01 - Low.wav: $(cat "$sfz")"
grep -qx 'lokey=60 hikey=119 pitch_keycenter=60' "$sfz" || fail "no region for High: $(cat "$sfz")"
grep -qx 'loop_mode=loop_continuous loop_start=8 loop_end=31' "$sfz" || fail "no loop: $(cat "$sfz")"
import -window root "$out/module-e2e-instruments.png"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself: $(cat "$work/orvik.log")"
echo "module-e2e: passed; screenshots in $out"
