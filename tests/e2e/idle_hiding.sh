#!/usr/bin/env bash
# Idle hiding in the reading phase, with real pointer motion against the
# sample site: once the front item's local copy is shown, a movement brings
# the toolbar strip down and shows the pointer; after the idle timer's period
# (trans, 7 s) without movement the strip goes back above the screen and the
# pointer is hidden (an all-clear cursor image, read with XFixes), over the
# main view and over the strip's place alike, with the menu panel slid out;
# the next movement shows the pointer again. The menu panel slides out one
# period of Tpart (2.5 s) after the pointer leaves the menu view, unless it
# comes back before. Escape quits and removes the data folder. The periods
# come from the reader's control table (timer_periods).
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_enter_namespace "$0" "$@"
e2e_setup "${1:-}"
command -v python3 >/dev/null || walk_fail "python3 is needed"
idle_ms=$(e2e_period trans)
panel_ms=$(e2e_period Tpart)

# Prints how many pixels of the pointer's current image are not fully clear.
cat >"$WALK_TMP/cursor.py" <<'PY'
import ctypes
from ctypes import POINTER, c_char_p, c_short, c_ulong, c_ushort, c_void_p

class Image(ctypes.Structure):
    _fields_ = [("x", c_short), ("y", c_short), ("width", c_ushort), ("height", c_ushort),
                ("xhot", c_ushort), ("yhot", c_ushort), ("serial", c_ulong),
                ("pixels", POINTER(c_ulong)), ("atom", c_ulong), ("name", c_char_p)]

x11 = ctypes.CDLL("libX11.so.6")
xfixes = ctypes.CDLL("libXfixes.so.3")
x11.XOpenDisplay.restype = c_void_p
x11.XOpenDisplay.argtypes = [c_char_p]
x11.XCloseDisplay.argtypes = [c_void_p]
x11.XFree.argtypes = [c_void_p]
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
x11.XFree(img)
x11.XCloseDisplay(d)
PY
cursor_opaque() { python3 "$WALK_TMP/cursor.py"; }
pointer_hidden() { [ "$(cursor_opaque)" = 0 ]; }
pointer_shown() { local n; n=$(cursor_opaque) && [ "$n" -gt 0 ]; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Down: the toolbar on screen and the page's band below it; up: the band at
# the top of the screen and no toolbar.
strip_down() { walk_band_is "$WALK_BAND_LOCAL" down && e2e_toolbar_on_screen "${1:-0}"; }
strip_up() { walk_band_is "$WALK_BAND_LOCAL" up && ! e2e_toolbar_on_screen 0 && ! e2e_toolbar_on_screen 120; }

# A movement at X,Y: the strip comes down (its toolbar SHIFT pixels left with
# the menu panel in) and the pointer shows. MOVED_MS: just before the movement.
move_shows() {  # move_shows X Y SHIFT what
  MOVED_MS=$(now_ms)
  walk_wiggle "$1" "$2"
  walk_wait 5 "the strip down after a movement ($4)" strip_down "$3" ||
    walk_fail "a movement did not bring the strip down ($4)"
  walk_wait 2 "the pointer shown ($4)" pointer_shown ||
    walk_fail "the pointer is still hidden after a movement ($4: $(cursor_opaque) opaque pixels)"
  walk_note "ok: a movement shows the strip and the pointer ($4)"
}

# Rest from FROM_MS on: the strip stays down and the pointer shown until a
# second before the idle period ends; the strip goes up about one idle period
# after the last movement (looked for until two seconds later) and then the
# pointer is hidden.
rest_hides() {  # rest_hides FROM_MS what
  local from=$1 what=$2 t
  while :; do
    t=$(($(now_ms) - from))
    strip_up && break
    [ "$t" -le $((idle_ms + 2000)) ] || walk_fail "the strip was still shown ${t} ms after the last movement ($what)"
    if [ "$t" -lt $((idle_ms - 1000)) ]; then
      pointer_shown || walk_fail "the pointer was hidden ${t} ms after the last movement ($what)"
    fi
    sleep 0.1
  done
  [ "$t" -ge $((idle_ms - 500)) ] ||
    walk_fail "the strip went up ${t} ms after the last movement, before ${idle_ms} ms ($what)"
  walk_wait 1 "the pointer hidden ($what)" pointer_hidden ||
    walk_fail "the strip went up but the pointer is shown ($what: $(cursor_opaque) opaque pixels)"
  walk_note "ok: strip up and pointer hidden ${t} ms after the last movement ($what)"
}

e2e_start_site
e2e_start_xvfb
e2e_reader_to_front_item

# The choice of the front item started the countdown; the pointer has rested
# on the page since the click on ENGLISH.
walk_wait $((idle_ms / 1000 + 5)) "the strip up after the choice" strip_up || walk_fail "the strip stayed down without movement after the choice"
walk_wait 2 "the pointer hidden after the choice" pointer_hidden ||
  walk_fail "the pointer stays shown without movement after the choice ($(cursor_opaque) opaque pixels)"
walk_note "ok: strip and pointer hidden after the choice without movement"

# Rest over the main view.
mid_x=$((WALK_W / 2)) mid_y=$((WALK_H / 2))
move_shows "$mid_x" "$mid_y" 0 "over the main view"
rest_hides "$MOVED_MS" "over the main view"

# Rest at the top of the screen, over the strip.
move_shows 300 9 0 "over the strip"
rest_hides "$MOVED_MS" "over the strip's place"

# Rest with the menu panel in, the pointer left where the click on the menu
# button put it (over the panel, at the top of the screen): the panel goes out
# with the strip.
move_shows "$mid_x" "$mid_y" 0 "over the main view, again"
walk_menu_button || walk_fail "the menu button could not be clicked"
moved_ms=$((WALK_MOVED_NS / 1000000))
walk_wait 5 "the menu panel" walk_panel_in || walk_fail "the menu panel did not slide in"
strip_down 120 || walk_fail "the strip is not down with the menu panel in"
rest_hides "$moved_ms" "over the menu panel, at the top of the screen"
walk_panel_out || walk_fail "the menu panel stayed in after the rest"
walk_note "ok: the menu panel went out with the strip"
move_shows "$mid_x" "$mid_y" 0 "after the panel went out"

# The menu panel slides out one period of Tpart after the pointer leaves the
# menu view, unless the pointer comes back over it before.
panel_x=$((WALK_W - 60))
over_menu_view() { walk_wiggle "$panel_x" "$mid_y"; }
e2e_open_menu_panel
over_menu_view
part_ms=$((panel_ms * 3 / 5))  # twice this is past the period
walk_move "$mid_x" "$mid_y"
sleep "$(e2e_seconds "$part_ms")"
walk_panel_in || walk_fail "the menu panel went out ${part_ms} ms after the pointer left the menu view"
over_menu_view
sleep "$(e2e_seconds "$part_ms")"
walk_panel_in || walk_fail "the menu panel went out although the pointer came back over the menu view"
walk_note "ok: the menu panel stays in when the pointer comes back within ${panel_ms} ms"
left_ms=$(now_ms)
walk_move "$mid_x" "$mid_y"
while ! walk_panel_out; do
  t=$(($(now_ms) - left_ms))
  [ "$t" -le $((panel_ms + 1500)) ] || walk_fail "the menu panel was still in ${t} ms after the pointer left the menu view"
  sleep 0.1
done
t=$(($(now_ms) - left_ms))
[ "$t" -ge $((panel_ms - 100)) ] ||
  walk_fail "the menu panel went out ${t} ms after the pointer left the menu view, before ${panel_ms} ms"
strip_down || walk_fail "the strip went up with the menu panel"
walk_note "ok: the menu panel went out ${t} ms after the pointer left the menu view"

# Escape quits and takes the data folder with it.
walk_key Escape
e2e_expect_quit 15 "Escape"
walk_note "PASS idle_hiding"
