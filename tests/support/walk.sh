# Helpers for driving the reader on an X display with real pointer and key
# events, and for reading the screen back. Sourced by scripts/demo, the
# end-to-end tests (tests/e2e/common.bash) and the whole-program benchmarks
# (bench/whole_program.sh, bench/entry_cost.sh).
#
# Everything started here is remembered in WALK_PIDS and ended by walk_cleanup,
# by process id only.

WALK_PIDS=()
WALK_TMP=${WALK_TMP:-}

walk_note() { printf '%s %s\n' "$(date +%T)" "$*" >&2; }
walk_fail() { walk_note "FAIL: $*"; exit 1; }

walk_tmp() {
  if [ -z "$WALK_TMP" ]; then WALK_TMP=$(mktemp -d "${TMPDIR:-/tmp}/morvane-walk.XXXXXX"); fi
  echo "$WALK_TMP"
}

# A run of the reader of this shell's own: a fresh TMPDIR (its data folder
# in DATA, the walk's files in WALK_TMP), no session bus of the user's (a
# reader there would take this start as a second start), and everything
# ended and removed at exit.
walk_private_run() {  # walk_private_run NAME
  TMPDIR=$(mktemp -d "/tmp/$1.XXXXXX"); export TMPDIR
  unset DBUS_SESSION_BUS_ADDRESS
  WALK_TMP="$TMPDIR/walk"; mkdir -p "$WALK_TMP"
  DATA="$TMPDIR/morvane-$(id -u)/data_morvane"
  trap 'walk_cleanup; rm -rf "$TMPDIR"' EXIT
}

# Ends what this shell started, newest first: TERM, then KILL after a grace.
walk_cleanup() {
  local i pid
  for ((i = ${#WALK_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${WALK_PIDS[i]}
    kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null
  done
  for ((i = ${#WALK_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${WALK_PIDS[i]}
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  WALK_PIDS=()
}

walk_forget() {  # walk_forget PID: a process that has ended by itself
  local keep=() p
  for p in "${WALK_PIDS[@]}"; do [ "$p" != "$1" ] && keep+=("$p"); done
  WALK_PIDS=("${keep[@]}")
}

# Ends one process this shell started: TERM, then KILL if it is still there
# after 10 s; waits for it and forgets it.
walk_stop() {  # walk_stop PID
  kill -TERM "$1" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  walk_forget "$1"
}

# Polls a command every 0.1 s until it succeeds or SECONDS_ have passed.
walk_wait() {  # walk_wait SECONDS what cmd...
  local limit=$1 what=$2; shift 2
  local end=$((SECONDS + limit))
  # SECONDS counts whole seconds; add one so a limit of N waits at least N.
  end=$((end + 1))
  while ! "$@"; do
    [ $SECONDS -ge $end ] && { walk_note "timed out after ${limit}s waiting for: $what"; return 1; }
    sleep 0.1
  done
}

# Starts Xvfb on a free display (it picks the number) and exports DISPLAY;
# WALK_XVFB_PID is the server's process.
walk_start_xvfb() {  # walk_start_xvfb WIDTHxHEIGHT
  local tmp; tmp=$(walk_tmp)
  local fdfile="$tmp/display.$$"
  : > "$fdfile"
  Xvfb -displayfd 9 -screen 0 "${1}x24" -nolisten tcp -br -ac 9>"$fdfile" 2>"$tmp/xvfb.log" &
  WALK_PIDS+=($!)
  WALK_XVFB_PID=$!
  walk_wait 20 "Xvfb to start" test -s "$fdfile" || { cat "$tmp/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$fdfile" | tr -d '[:space:]')"
  walk_note "Xvfb on $DISPLAY ($1)"
}

# Starts the site server and waits until it answers.
walk_start_site() {  # walk_start_site SITE_BINARY [options...]
  local tmp; tmp=$(walk_tmp)
  local bin=$1; shift
  : > "$tmp/site.out"
  "$bin" "$@" >"$tmp/site.out" 2>"$tmp/site.log" &
  WALK_PIDS+=($!)
  WALK_SITE_PID=$!
  walk_wait 20 "the site server" grep -q '^morvane-site: serving' "$tmp/site.out" || { cat "$tmp/site.log" >&2; return 1; }
  WALK_SITE_URL=$(sed -n 's/^morvane-site: serving .* on \(http:[^ ]*\)$/\1/p' "$tmp/site.out")
  walk_note "site at $WALK_SITE_URL"
}

walk_stop_site() {
  [ -n "${WALK_SITE_PID:-}" ] || return 0
  walk_stop "$WALK_SITE_PID"
  WALK_SITE_PID=
}

# --- screen -----------------------------------------------------------------

walk_shot() {  # walk_shot FILE [WxH+X+Y]: the whole screen or a part of it
  if [ -n "${2:-}" ]; then
    import -window root -crop "$2" +repage "$1" 2>/dev/null
  else
    import -window root "$1" 2>/dev/null
  fi
}

# The colour of one pixel of a picture as RRGGBB.
walk_pixel() {  # walk_pixel FILE X Y
  convert "$1" -format "%[hex:u.p{$2,$3}]" info: 2>/dev/null | cut -c1-6
}

# Whether two RRGGBB colours differ by at most TOL in every channel.
walk_near() {  # walk_near RRGGBB RRGGBB [TOL]
  local a=$1 b=$2 tol=${3:-0} i x y d
  [ ${#a} -eq 6 ] && [ ${#b} -eq 6 ] || return 1
  for i in 0 2 4; do
    x=$((16#${a:i:2})); y=$((16#${b:i:2})); d=$((x - y)); d=${d#-}
    [ "$d" -le "$tol" ] || return 1
  done
}

# Whether the screen pixel at X,Y has the colour (within TOL).
walk_screen_is() {  # walk_screen_is X Y RRGGBB [TOL]
  local f; f="$(walk_tmp)/px.png"
  walk_shot "$f" "1x1+$1+$2" || return 1
  walk_near "$(walk_pixel "$f" 0 0)" "$3" "${4:-0}"
}

# Bounding box "W H X Y" of the dark pixels of a picture (or of a part of it).
walk_dark_box() {  # walk_dark_box FILE [WxH+X+Y]
  local crop=() box
  [ -n "${2:-}" ] && crop=(-crop "$2" +repage)
  box=$(convert "$1" "${crop[@]}" -colorspace gray -threshold 50% -negate -format '%@' info: 2>/dev/null)
  # WxH+X+Y; a picture without dark pixels gives a 0x0 box.
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  [ "${BASH_REMATCH[1]}" -gt 1 ] || return 1
  echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
}

# --- input --------------------------------------------------------------------

# Moves the pointer and waits until it is there. xdotool's --sync waits for
# the pointer to move, so a move to where it already is is left out.
walk_move() {
  [[ $(xdotool getmouselocation 2>/dev/null) =~ ^x:([0-9]+)\ y:([0-9]+) ]] &&
    [ "${BASH_REMATCH[1]}" = "$1" ] && [ "${BASH_REMATCH[2]}" = "$2" ] && return 0
  xdotool mousemove --sync "$1" "$2" 2>/dev/null || xdotool mousemove "$1" "$2"
}
walk_click() { walk_move "$1" "$2"; sleep 0.15; xdotool click 1; }
walk_key() { xdotool key "$1"; }
# A small movement around a point, to raise motion events.
walk_wiggle() { walk_move "$1" "$2"; walk_move $(($1 + 3)) $(($2 + 2)); walk_move "$1" "$2"; }

# --- the reader's pages ---------------------------------------------------------

# The two buttons of the intro page and of the offline page sit on one line:
# ENGLISH and QUIT on the left, FRANCAIS and QUITTER on the right. On the intro
# page they are the topmost dark pixels of the page, on the offline page the
# lowest ones.
walk_find_button() {  # walk_find_button SHOT top|bottom [left|right] -> "X Y" inside that button
  local shot=$1 where=$2 side=${3:-left} all band w h x y
  all=$(walk_dark_box "$shot") || return 1
  read -r w h x y <<<"$all"
  if [ "$where" = top ]; then
    band="${w}x14+${x}+${y}"
  else
    band="${w}x14+${x}+$((y + h - 14))"
  fi
  read -r w h x y <<<"$(walk_dark_box "$shot" "$band")" || return 1
  local bx=${band#*+}; bx=${bx%%+*}
  local by=${band##*+}
  if [ "$side" = right ]; then
    echo "$((bx + x + w - 12)) $((by + y + h / 2))"
  else
    echo "$((bx + x + 12)) $((by + y + h / 2))"
  fi
}

# --- the reader's screen ----------------------------------------------------------
#
# Window geometry (a screen of W x H): the toolbar strip is the window's top 22
# rows; the main view lies below it, so a page row r shows on screen row r when
# the strip is up and r + 22 when it is down. Buttons of the strip (top 2):
# skip at W-138 (37 wide), menu at W-92 (54 wide), close at W-30 (24 wide). The
# menu panel, when slid in, shows the menu view from W-115.
#
# The sample pages all carry a band 56 rows high at their top, each kind its
# own colour, which tells the page and the strip's position apart.
WALK_W=1024
WALK_H=768
WALK_BAND_FRONT=2B2B2B   # language pages
WALK_BAND_INFO=5C7F3A    # info pages
WALK_BAND_LOCAL=1F3B57   # an item's local copy
WALK_BAND_ONLINE=7A3E12  # an item's online page
WALK_MENU_BG=202428      # the menu page
# Sample items in the menu, from the top, and the frame colour of each main picture.
WALK_ITEMS=(harbour spring_1 spring_2 credits)
declare -A WALK_FRAME=([harbour]=C0392B [spring_1]=27AE60 [spring_2]=8E44AD [credits]=D35400)

# "up", "down" or "none": where the strip is, read from a page band of the colour.
walk_band_state() {  # walk_band_state RRGGBB
  local f top mid; f="$(walk_tmp)/band.png"
  walk_shot "$f" "1x80+600+0" || { echo none; return; }
  top=$(walk_pixel "$f" 0 10); mid=$(walk_pixel "$f" 0 70)
  if walk_near "$top" "$1" 2 && ! walk_near "$mid" "$1" 2; then echo up
  elif walk_near "$mid" "$1" 2 && ! walk_near "$top" "$1" 2; then echo down
  else echo none; fi
}
walk_band_is() { [ "$(walk_band_state "$1")" = "$2" ] || { [ "$2" = any ] && [ "$(walk_band_state "$1")" != none ]; }; }
walk_wait_page() {  # walk_wait_page RRGGBB up|down|any SECONDS what
  walk_wait "$3" "$4" walk_band_is "$1" "$2"
}

# The pixels of the progress bars P1 (8,5 70x10) and P11 (8,13 70x3) with the
# strip down, as "P1left P1right P11left P11right P11mid" from rows 5 and 15.
walk_bars() {
  local f; f="$(walk_tmp)/bars.png"
  walk_shot "$f" "80x16+0+0" || return 1
  echo "$(walk_pixel "$f" 8 5) $(walk_pixel "$f" 77 5) $(walk_pixel "$f" 8 15) $(walk_pixel "$f" 77 15) $(walk_pixel "$f" 40 15)"
}
# Both bars partly filled: P1 (seccolor ADA4A4 on its first row, white back at
# its end) and P11 (seccolor DE0116 on its last row, back FFF5F8 at its end and,
# with "early", still at its middle).
walk_bars_partial() {  # walk_bars_partial [early]
  local p1l p1r p11l p11r p11m
  read -r p1l p1r p11l p11r p11m <<<"$(walk_bars)" || return 1
  walk_near "$p1l" ADA4A4 && walk_near "$p1r" FFFFFF && walk_near "$p11l" DE0116 && walk_near "$p11r" FFF5F8 || return 1
  [ "${1:-}" != early ] || walk_near "$p11m" FFF5F8
}

walk_strip_row() {  # screen row of a page row, for the strip's state
  if [ "$2" = down ]; then echo $(($1 + 22)); else echo "$1"; fi
}

# Shows the strip (a movement over the main view in the reading phase).
walk_show_strip() {
  walk_wiggle $((WALK_W / 2)) $((WALK_H / 2))
}

# Whether the toolbar button at LEFT shows its hover image (white letters;
# the normal and blinking images have none).
walk_hover_shown() {  # walk_hover_shown LEFT WIDTH
  local f; f="$(walk_tmp)/button.png"
  walk_shot "$f" "${2}x15+${1}+2" || return 1
  [ "$(convert "$f" -colorspace gray -threshold 95% -format '%[fx:mean>0]' info: 2>/dev/null)" = 1 ]
}

# Whether the hover image is up; if not, moves the pointer by one pixel over
# the button: the skip button's blink may have put its blink image under the
# pointer when it came, and only pointer input enters the normal image that
# comes back.
walk_hover_or_nudge() {  # walk_hover_or_nudge LEFT WIDTH X
  walk_hover_shown "$1" "$2" && return 0
  WALK_NUDGE=$((1 - ${WALK_NUDGE:-0}))
  WALK_MOVED_NS=$(date +%s%N)
  xdotool mousemove "$(($3 + WALK_NUDGE))" 9
  return 1
}

# Enters a toolbar button from below (a movement that also brings the strip
# down), waits for its hover image, nudging the pointer over the button
# meanwhile, and clicks it. A button that does not show its hover image within
# 2 s is a failure. WALK_MOVED_NS: the time just before the last movement,
# WALK_CLICKED_NS: of the click.
walk_hover_click() {  # walk_hover_click LEFT WIDTH
  local left=$1 width=$2 x=$(($1 + $2 / 2))
  walk_move "$x" 60; WALK_MOVED_NS=$(date +%s%N); walk_move "$x" 9
  walk_wait 2 "the hover image of the button at x=$left" walk_hover_or_nudge "$left" "$width" "$x" || return 1
  WALK_CLICKED_NS=$(date +%s%N)
  xdotool click 1
}
walk_menu_button() { walk_hover_click $((WALK_W - 92)) 54; }
walk_skip_button() { walk_hover_click $((WALK_W - 138)) 37; }
walk_close_button() { walk_hover_click $((WALK_W - 30)) 24; }
walk_panel_in() { walk_screen_is $((WALK_W - 40)) $((WALK_H - 60)) "$WALK_MENU_BG" 2; }
walk_panel_out() { ! walk_panel_in; }
# Clicks item N (0 = top) of the slid-in menu panel.
walk_menu_item() {  # walk_menu_item N
  walk_click $((WALK_W - 115 + 50)) $((48 + 72 * $1 + 20))
}

# Re-runs the calling script inside a private network namespace, so that the
# content host's fixed port can never meet anything else on the machine.
# Returns 1 when no namespace can be made; inside it, brings loopback up.
walk_enter_namespace() {  # walk_enter_namespace "$0" "$@"
  local script=$1; shift
  if [ -z "${MORVANE_WALK_NETNS:-}" ]; then
    local how=(unshare -n)
    [ "$(id -u)" -eq 0 ] || how=(unshare -r -n)
    if ! command -v unshare >/dev/null || ! command -v ip >/dev/null || ! "${how[@]}" true 2>/dev/null; then
      return 1
    fi
    MORVANE_WALK_NETNS=1 exec "${how[@]}" bash "$script" "$@"
  fi
  ip link set lo up || walk_fail "cannot bring up the loopback interface"
  return 0
}

# The intro page is painted: its two buttons and texts are dark on white.
walk_intro_painted() {
  local f; f="$(walk_tmp)/intro.png"
  walk_shot "$f" || return 1
  walk_near "$(walk_pixel "$f" 5 5)" FFFFFF && walk_dark_box "$f" >/dev/null
}

walk_click_english() {
  local f; f="$(walk_tmp)/intro-click.png"
  walk_shot "$f"
  local xy; xy=$(walk_find_button "$f" top) || walk_fail "ENGLISH not found on the intro page"
  # shellcheck disable=SC2086
  walk_click $xy
}

walk_click_french() {
  local f; f="$(walk_tmp)/intro-click.png"
  walk_shot "$f"
  local xy; xy=$(walk_find_button "$f" top right) || walk_fail "FRANCAIS not found on the intro page"
  # shellcheck disable=SC2086
  walk_click $xy
}

# The local copy of the item is on screen: its band and its main picture.
walk_local_copy_shown() {  # local_copy_shown KEY
  local state row
  state=$(walk_band_state "$WALK_BAND_LOCAL")
  [ "$state" != none ] || return 1
  row=$(walk_strip_row 85 "$state")
  walk_screen_is 45 "$row" "${WALK_FRAME[$1]}" 3
}
