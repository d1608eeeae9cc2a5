#!/bin/bash
# The real program under its own Xvfb, driven with real pointer motion and keys:
# before the first item (no content server here) the toolbar strip stays above
# the screen and the pointer is never hidden, also after more than 7 s of rest
# over the main web view; Escape quits and the data folder is gone.
# Usage: idle_hiding.sh <build dir holding the morvane binary>
set -u

BIN="${1:?usage: $0 <build dir>}/morvane"
fail() { echo "FAIL: $*" >&2; [ -f "${WORK:-}/app.log" ] && sed 's/^/  app: /' "$WORK/app.log" >&2; exit 1; }
[ -x "$BIN" ] || fail "no program at $BIN"
for tool in Xvfb xdotool import compare python3; do
  command -v "$tool" >/dev/null || fail "$tool is needed"
done

WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display of our own: Xvfb writes its number to the file behind fd 3.
SW=1024
SH=768
Xvfb -displayfd 3 -screen 0 ${SW}x${SH}x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"

export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
unset WAYLAND_DISPLAY
export GDK_BACKEND=x11

# Reads the pointer's current image with XFixes: prints its opaque pixels.
cat >"$WORK/cursor.py" <<'PY'
import ctypes
from ctypes import c_short, c_ushort, c_ulong, c_char_p, c_void_p, POINTER
class Image(ctypes.Structure):
    _fields_ = [("x", c_short), ("y", c_short), ("width", c_ushort), ("height", c_ushort),
                ("xhot", c_ushort), ("yhot", c_ushort), ("serial", c_ulong),
                ("pixels", POINTER(c_ulong)), ("atom", c_ulong), ("name", c_char_p)]
x11 = ctypes.CDLL("libX11.so.6")
xfixes = ctypes.CDLL("libXfixes.so.3")
x11.XOpenDisplay.restype = c_void_p
x11.XOpenDisplay.argtypes = [c_char_p]
x11.XCloseDisplay.argtypes = [c_void_p]
xfixes.XFixesGetCursorImage.restype = POINTER(Image)
xfixes.XFixesGetCursorImage.argtypes = [c_void_p]
d = x11.XOpenDisplay(None)
if not d:
    raise SystemExit("no display")
img = xfixes.XFixesGetCursorImage(d)
if not img:
    raise SystemExit("no cursor image")
i = img.contents
print(sum(1 for k in range(i.width * i.height) if (i.pixels[k] >> 24) & 0xFF))
x11.XCloseDisplay(d)
PY
opaque_pixels() { python3 "$WORK/cursor.py"; }

# Whether the strip is on screen: the close button's normal picture sits at
# (SW - 30, 2) in the window; with the strip up it shows at that place on the
# screen. Prints how many of its pixels differ from the picture there.
SRC_DIR="$(cd "$(dirname "$0")/../.." && pwd)"
close_button_diff() {
  import -window root -crop 24x15+$((SW - 30))+2 +repage "$WORK/shot.png" 2>/dev/null || return 1
  # compare exits 1 when the images differ; 2 is an error.
  local out rc
  out=$(compare -metric AE "$WORK/shot.png" "$SRC_DIR/resources/on.png" null: 2>&1)
  rc=$?
  [ "$rc" -le 1 ] || return 1
  echo "${out%% *}"
}
window_shown() { xdotool search --onlyvisible --class morvane >/dev/null 2>&1; }

"$BIN" >"$WORK/app.log" 2>&1 &
APP_PID=$!

for _ in $(seq 150); do
  window_shown && break
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended at start-up"
  sleep 0.1
done
window_shown || fail "the window did not appear"
DATA=$(find "$TMPDIR" -maxdepth 3 -type d -name data_morvane | head -n1)
[ -n "$DATA" ] || fail "no data folder under $TMPDIR"
sleep 2  # the intro page is shown 100 ms after opening

# Intro phase: motion over the main view keeps the strip above the screen.
for p in "500 400" "520 410" "540 420" "300 100"; do
  xdotool mousemove $p
  sleep 0.2
done
diff=$(close_button_diff) || fail "cannot take a screenshot"
[ "$diff" -gt 100 ] || fail "strip on screen in the intro phase (close button found, $diff pixels differ)"
px=$(opaque_pixels) || fail "cannot read the cursor image"
[ "$px" -gt 0 ] || fail "pointer hidden while moving in the intro phase"
echo "intro: strip hidden, pointer shown ($px opaque pixels)"

# More than 7 s of rest over the main view: no idle hiding before an item.
sleep 8
px=$(opaque_pixels) || fail "cannot read the cursor image"
[ "$px" -gt 0 ] || fail "pointer hidden after rest in the intro phase"
diff=$(close_button_diff) || fail "cannot take a screenshot"
[ "$diff" -gt 100 ] || fail "strip on screen after rest in the intro phase"
echo "intro: after 8 s of rest the pointer is still shown and the strip hidden"

xdotool mousemove 600 500
sleep 0.3
px=$(opaque_pixels)
[ "$px" -gt 0 ] || fail "pointer hidden after motion"

# Escape quits; the data folder goes with the program.
xdotool key Escape
for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "Escape did not quit"
wait "$APP_PID"
rc=$?
APP_PID=""
[ "$rc" -eq 0 ] || fail "exit code $rc after Escape"
[ ! -e "$DATA" ] || fail "data folder $DATA left behind"
echo "Escape: quit with 0, data folder removed"
echo PASS
