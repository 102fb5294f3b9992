#!/bin/bash
# Checks the Debian package as a user meets it: unpacks it into a scratch
# root (or uses the system, after `dpkg -i`), looks for every file the menu
# entry and the program need, starts the installed program under Xvfb, takes
# a picture of its window and presses F1 to see which help page it opens.
# Not part of CTest: it needs the package (make package) and a display server.
#
#   tests/ui/check-package.sh PACKAGE.deb [OUT_DIR]   unpacked with dpkg -x
#   tests/ui/check-package.sh --installed [OUT_DIR]    the installed package
#
# Needs xvfb, xdotool and imagemagick (scripts/install-deps installs them).
set -euo pipefail

if [ "${1:-}" = "--installed" ]; then
    root=""
else
    deb=$(realpath "$1")
fi
out=$(realpath -m "${2:-.}")
mkdir -p "$out"
work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${deb:-}" ]; then
    root="$work/root"
    dpkg -x "$deb" "$root"
fi

failures=0
check() { # description, test...
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

desktop="$root/usr/share/applications/orvik.desktop"
check "menu entry $desktop" test -f "$desktop"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
check "Exec=$exec_name is in /usr/bin" test -x "$root/usr/bin/$exec_name"
check "orvik-convert is in /usr/bin" test -x "$root/usr/bin/orvik-convert"
for size in 16 32 48 64 128 256; do
    check "Icon=$icon_name at ${size}x$size" \
        test -f "$root/usr/share/icons/hicolor/${size}x$size/apps/$icon_name.png"
done
check "scalable icon" test -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg"
check "help page" test -f "$root/usr/share/orvik/Help/Help.html"
if command -v desktop-file-validate >/dev/null; then
    check "desktop-file-validate" desktop-file-validate "$desktop"
fi
check "orvik-convert --help runs" sh -c "'$root/usr/bin/orvik-convert' --help >/dev/null"

# The help page is opened through xdg-open: a stand-in notes what it is given.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<'STANDIN'
#!/bin/sh
printf '%s\n' "$@" >>"$ORVIK_OPENED_LOG"
STANDIN
chmod +x "$work/bin/xdg-open"
export ORVIK_OPENED_LOG="$work/opened.log"

Xvfb -displayfd 3 -screen 0 1024x700x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# Started by its full path from another folder, as a menu would.
(cd / && PATH="$work/bin:$PATH" exec "$root/usr/bin/$exec_name") >"$work/orvik.log" 2>&1 &
program=$!
main=$(timeout 10 xdotool search --sync --onlyvisible --name '^Orvik 1\.0$' | head -1)
check "the window shows" test -n "$main"
if [ -n "$main" ]; then
    sleep 0.5
    import -window "$main" "$out/installed-window.png"
    echo "     picture: $out/installed-window.png"
    xdotool windowfocus --sync "$main" key F1
    for _ in $(seq 50); do [ -s "$ORVIK_OPENED_LOG" ] && break; sleep 0.1; done
    opened=$(head -1 "$ORVIK_OPENED_LOG" 2>/dev/null || true)
    echo "     F1 opened: $opened"
    check "F1 opens the installed help page" \
        test "$opened" = "file://$root/usr/share/orvik/Help/Help.html"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; the program said:"
    cat "$work/orvik.log"
    exit 1
fi
echo "all checks passed"
