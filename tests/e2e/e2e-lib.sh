# Shared by the scripts that drive the real window on their own X server.
# Sourced after the script has set `name` (for messages and the failure
# picture) and `out` (where pictures go); it creates `work`, a scratch folder
# removed at exit with every process started through it.

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
    local status=$?
    if [ -n "$app_pid" ]; then
        # A program started under strace goes first, then strace.
        pkill -P "$app_pid" -x orvik 2>/dev/null || true
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    for pid in "$wm_pid" "$xvfb_pid"; do
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
# A command that fails under `set -e` says where, so that no run ends in silence.
trap 'echo "$name: line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR

fail() {
    echo "$name: $*" >&2
    import -window root "$out/$name-failure.png" 2>/dev/null || true
    exit 1
}

# need TOOL...: exits with 77 (skipped) when one is missing.
need() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$name: $tool is missing (scripts/install-deps installs it)" >&2
            exit 77
        fi
    done
}

# Little-endian bytes of a 32-bit number, as printf escapes.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }

# its NAME FLAGS CVT C5SPEED DATABYTES: "IMPS", flags at 18, cvt at 46,
# C5 speed at 60, random data from 80.
its() {
    {
        printf 'IMPS'; head -c 14 /dev/zero
        printf "\\x$(printf %02x "$2")"; head -c 27 /dev/zero
        printf "\\x$(printf %02x "$3")"; head -c 13 /dev/zero
        printf "$(le32 "$4")"; head -c 16 /dev/zero
        head -c "$5" /dev/urandom
    } >"$1"
}

# Starts Xvfb on a free display (-displayfd tells its number) and exports
# DISPLAY.
start_xvfb() {
    exec 3<> <(:)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 20 display <&3 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    exec 3<&-
    export DISPLAY=":$display"
}

# Waits for a visible window whose title matches and prints its id.
wait_window() {
    # head may close the pipe while xdotool still prints a second match; its
    # broken pipe is no failure here.
    { timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null || true; } | head -n 1
}
# Waits until the window with that id is no longer shown. (The next prompt
# has the same title, so the title alone cannot tell.)
wait_gone() {
    local deadline=$((SECONDS + 20))
    while xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; do
        [ $SECONDS -lt $deadline ] || fail "window $1 did not close"
        sleep 0.1
    done
}
# Waits until a file exists and is not empty.
wait_file() {
    local deadline=$((SECONDS + 20))
    until [ -s "$1" ]; do
        [ $SECONDS -lt $deadline ] || fail "$1 did not appear"
        sleep 0.05
    done
}

# add_files MAIN FOLDER NAMES: Add (Ctrl+A) in the main window, then in the
# open dialog the folder and the quoted names typed into the file name field.
add_files() {
    xdotool windowfocus --sync "$1" key ctrl+a
    local open
    open=$(wait_window '^Open$')
    [ -n "$open" ] || fail "the open dialog did not appear"
    xdotool windowfocus --sync "$open"
    xdotool key ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
    xdotool key ctrl+a
    xdotool type --delay 10 "$3"
    xdotool key Return
    wait_gone "$open"
}
