# Shared set-up of the whole-program tests: a private network namespace, a
# fresh temporary folder, the reader and the sample site. Sourced by the
# tests/e2e/*.sh scripts, which ctest runs as `bash X.sh <dir of morvane>`.

e2e_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../support/walk.sh
source "$e2e_repo/tests/support/walk.sh"

E2E_SITE_ROOT="$e2e_repo/demo/site"
E2E_BASE="$E2E_SITE_ROOT/vostrim1/actu/data_morvane"

e2e_enter_namespace() {  # e2e_enter_namespace "$0" "$@"
  walk_enter_namespace "$@" && return 0
  echo "SKIP: no private network namespace can be made here (unshare -n); run this test as root"
  exit 77  # ctest reports this as skipped (SKIP_RETURN_CODE)
}

# Fresh temporary folder, the binaries, the data folder's place; cleanup on exit.
e2e_setup() {  # e2e_setup BINDIR
  E2E_BIN=$(cd "${1:?usage: bash $0 <dir of the morvane binary>}" && pwd)
  [ -x "$E2E_BIN/morvane" ] || walk_fail "no morvane in $E2E_BIN"
  [ -x "$E2E_BIN/morvane-site" ] || walk_fail "no morvane-site in $E2E_BIN"
  [ -x "$E2E_BIN/timer_periods" ] || walk_fail "no timer_periods in $E2E_BIN"
  E2E_TMP=$(mktemp -d /tmp/morvane-e2e.XXXXXX)
  WALK_TMP="$E2E_TMP/walk"; mkdir -p "$WALK_TMP"
  export TMPDIR="$E2E_TMP/tmp"; mkdir -p "$TMPDIR"
  DATA="$TMPDIR/morvane-$(id -u)/data_morvane"
  # The reader goes to this test's own X display, whatever the session has,
  # and leaves the session's bus alone: there, a reader of a test running in
  # parallel would take this one's start for a second start of its own.
  unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  export GDK_BACKEND=x11
  trap 'e2e_finish $?' EXIT
  trap 'exit 130' INT TERM
}

# A timer's period in ms, as the reader's control table has it.
e2e_period() {  # e2e_period TIMER
  "$E2E_BIN/timer_periods" "$1" || walk_fail "no period for the timer $1"
}
# Milliseconds as seconds for sleep: 1500 -> 1.500.
e2e_seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

e2e_finish() {
  [ "$1" -ne 0 ] && [ -n "${DISPLAY:-}" ] && walk_shot "$E2E_TMP/failure.png"
  walk_cleanup
  if [ "$1" -ne 0 ]; then
    walk_note "the reader's output:"; tail -n 40 "$WALK_TMP/morvane.log" >&2 2>/dev/null
    walk_note "kept for inspection: $E2E_TMP"
  else
    rm -rf "$E2E_TMP"
  fi
}

# A session bus of this test's own; exports DBUS_SESSION_BUS_ADDRESS.
e2e_private_bus() {
  command -v dbus-daemon >/dev/null || walk_fail "dbus-daemon is needed"
  local addr="$WALK_TMP/bus.address"
  : >"$addr"
  dbus-daemon --session --nofork --nopidfile --print-address=9 9>"$addr" >"$WALK_TMP/bus.log" 2>&1 &
  WALK_PIDS+=($!)
  walk_wait 10 "the session bus" test -s "$addr" || walk_fail "no session bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$addr")
  export DBUS_SESSION_BUS_ADDRESS
  walk_note "private session bus at $DBUS_SESSION_BUS_ADDRESS"
}

e2e_start_site() {  # e2e_start_site [options...]
  walk_start_site "$E2E_BIN/morvane-site" --root "$E2E_SITE_ROOT" --log "$@" || walk_fail "site server"
  E2E_HOST=${WALK_SITE_URL#http://}; E2E_HOST=${E2E_HOST%/}
}

# The test's own X screen, of the walk's size.
e2e_start_xvfb() {
  walk_start_xvfb "${WALK_W}x${WALK_H}" || walk_fail "Xvfb"
}

e2e_start_reader() {
  "$E2E_BIN/morvane" >"$WALK_TMP/morvane.out" 2>"$WALK_TMP/morvane.log" &
  READER_PID=$!
  WALK_PIDS+=("$READER_PID")
}

reader_gone() { ! kill -0 "$READER_PID" 2>/dev/null; }

# Waits for the reader to end by itself; checks its status and that the data
# folder went with it.
e2e_expect_quit() {  # e2e_expect_quit SECONDS how
  walk_wait "$1" "the reader to quit ($2)" reader_gone || walk_fail "the reader did not quit on $2"
  local rc=0
  wait "$READER_PID" || rc=$?
  walk_forget "$READER_PID"
  [ "$rc" -eq 0 ] || walk_fail "the reader ended with status $rc on $2"
  [ ! -e "$DATA" ] || walk_fail "the data folder is still there after $2"
  walk_note "ok: quit by $2, data folder gone"
}

# The program's own pages are in the data folder.
e2e_check_local_pages() {
  local f
  for f in 00.swf i_eng.htm i_fr.htm eng.htm fr.htm check.htm no.htm intro.htm; do
    [ -f "$DATA/$f" ] || walk_fail "no $f in the data folder"
  done
  [ -d "$DATA/image_actu" ] && [ -d "$DATA/document_actu" ] || walk_fail "no image_actu/document_actu"
  if [ -n "${E2E_HOST:-}" ]; then
    grep -q "http://$E2E_HOST/vostrim1/actu/data_morvane/index_eng.html" "$DATA/eng.htm" ||
      walk_fail "eng.htm does not lead to this site"
  fi
}

# The intro page painted with the strip above the screen: the page's white
# shows where P11 would be. Both are read from one settled screen, since a
# page still being painted leaves parts of the window's black showing.
intro_with_strip_up() { walk_intro_painted && walk_screen_is 77 15 FFFFFF; }

e2e_wait_intro() {
  walk_wait 30 "the intro page with the strip above the screen" intro_with_strip_up ||
    walk_fail "the intro page was not painted, or the strip is down during the intro"
}

# Starts the reader and waits for its intro page.
e2e_reader_to_intro() {
  e2e_start_reader
  # intro.htm is the last page written: once it has its text, all are there.
  walk_wait 20 "the data folder" test -s "$DATA/intro.htm" || walk_fail "no data folder"
  e2e_check_local_pages
  e2e_wait_intro
  walk_note "ok: intro"
}

# The offline page fills the screen: white, with its texts and buttons several
# lines high in the middle ("Connection..." is one line; a server's error page
# taking the screen is not white).
e2e_offline_shown() {
  local box
  box=$(e2e_dark_on_white offline) || return 1
  set -- $box
  [ "$2" -gt 150 ] && [ "$1" -lt $((WALK_W * 3 / 4)) ]
}

# "Connection...": one dark line on white (the intro page has gone).
e2e_connection_shown() {
  local box
  box=$(e2e_dark_on_white connection) || return 1
  set -- $box
  [ "$2" -lt 40 ]
}

# A screenshot of a white page: prints the box "W H X Y" of its dark pixels.
e2e_dark_on_white() {  # e2e_dark_on_white NAME
  local f; f="$(walk_tmp)/$1.png"
  walk_shot "$f" || return 1
  walk_near "$(walk_pixel "$f" 5 5)" FFFFFF || return 1
  walk_dark_box "$f"
}

# After a language button: "Connection..." for five seconds, then the offline
# page; its button on SIDE (left: QUIT, right: QUITTER) ends the reader.
e2e_offline_then_quit() {  # e2e_offline_then_quit CLICKED_AT left|right
  local clicked=$1 side=$2 xy
  walk_wait 10 "Connection..." e2e_connection_shown || walk_fail "the connection check did not come"
  walk_wait 20 "the offline page" e2e_offline_shown || walk_fail "the offline page did not come"
  [ $((SECONDS - clicked)) -ge 4 ] || walk_fail "the offline page came before the connection check's five seconds"
  walk_shot "$WALK_TMP/offline.png"
  xy=$(walk_find_button "$WALK_TMP/offline.png" bottom "$side") || walk_fail "no $side button on the offline page"
  walk_note "ok: offline page; $side button at $xy"
  # shellcheck disable=SC2086
  walk_click $xy
  e2e_expect_quit 10 "the $side button of the offline page"
}

# ENGLISH, the language page, and the front item's local copy.
e2e_reader_to_front_item() {
  e2e_reader_to_intro
  walk_click_english
  walk_wait_page "$WALK_BAND_FRONT" up 20 "the language page" || walk_fail "no language page"
  walk_wait 40 "the local copy of harbour" walk_local_copy_shown harbour || walk_fail "the front item is not shown"
  walk_note "ok: front item shown"
}

# The toolbar at the top of the screen (the strip down): the close button's
# normal picture at its place, SHIFT pixels further left with the menu panel in.
e2e_toolbar_on_screen() {  # e2e_toolbar_on_screen [SHIFT]
  local f out; f="$(walk_tmp)/close.png"
  walk_shot "$f" "24x15+$((WALK_W - 30 - ${1:-0}))+2" || return 1
  out=$(compare -metric AE "$f" "$e2e_repo/resources/on.png" null: 2>&1)
  out=${out%% *}
  [[ $out =~ ^[0-9]+$ ]] && [ "$out" -le 10 ]
}

# A movement brings the strip down; the menu button slides the menu panel in.
e2e_open_menu_panel() {
  walk_show_strip
  walk_wait 10 "the strip down" e2e_toolbar_on_screen || walk_fail "the strip did not come down on a movement"
  walk_menu_button || walk_fail "the menu button could not be clicked"
  walk_wait 5 "the menu panel" walk_panel_in || walk_fail "the menu panel did not slide in"
}

image_base() {
  case "$1" in *_[1-9]) echo "${1%_?}" ;; *) echo "$1" ;; esac
}

# The list the site serves for an item, with the host filled in.
expected_list() { sed "s/{{HOST}}/$E2E_HOST/g" "$E2E_BASE/preload_morvane/$1.txt"; }

same_file() {  # same_file GOT WANT what
  [ -f "$1" ] || walk_fail "missing: $3 ($1)"
  cmp -s "$1" "$2" || walk_fail "differs from the site: $3 ($1)"
}

# The whole item is in the data folder, byte for byte as the site has it.
e2e_check_item_complete() {  # e2e_check_item_complete KEY
  local key=$1 base line name
  base=$(image_base "$key")
  [ -f "$DATA/${key}_ok" ] || walk_fail "no completion marker ${key}_ok"
  cmp -s "$DATA/$key.txt" <(expected_list "$key") || walk_fail "list $key.txt differs from the served list"
  same_file "$DATA/document_actu/$key/index.html" "$E2E_BASE/$key/$key.htm" "local index file of $key"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    name=$(cut -d/ -f8 <<<"$line")
    same_file "$DATA/image_actu/$base/$name" "$E2E_BASE/$key/$name" "entry $name of $key"
  done < <(expected_list "$key")
  walk_note "ok: $key complete in the data folder"
}

