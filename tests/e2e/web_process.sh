#!/usr/bin/env bash
# A web process of the reader that dies (killed here, as the system might for
# memory) is traced, and its view loads its page again, once a minute at most:
# the item being read comes back on screen, the menu page keeps the reader's
# choice (it does not open the front item again), and after a second death
# within the minute the views are left as they are while the reader stays
# usable (strip, menu panel, quit).
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_enter_namespace "$0" "$@"
e2e_setup "${1:-}"

e2e_start_site
e2e_start_xvfb
e2e_reader_to_front_item

# The reader's web processes, among its descendants.
web_processes() {
  local todo=("$READER_PID") pid child
  while [ ${#todo[@]} -gt 0 ]; do
    pid=${todo[0]}; todo=("${todo[@]:1}")
    for child in $(pgrep -P "$pid"); do
      todo+=("$child")
      [ "$(cat "/proc/$child/comm" 2>/dev/null)" = WebKitWebProces ] && echo "$child"
    done
  done
}

kill_web_processes() {
  local pids
  pids=$(web_processes)
  [ -n "$pids" ] || walk_fail "no web process of the reader found"
  walk_note "web processes: $(echo $pids)"
  # shellcheck disable=SC2086
  kill -KILL $pids
}

# Requests for the front item's pages, which the menu page's once-a-run step
# leads to.
front_item_requests() { grep -c "GET /vostrim1/actu/data_morvane/harbour/" "$WALK_TMP/site.log"; }

# The reader chooses another item.
e2e_open_menu_panel
walk_menu_item 1
walk_wait 40 "the local copy of spring_1" walk_local_copy_shown spring_1 || walk_fail "spring_1 is not shown"
walk_wait 5 "spring_1's marker" test -f "$DATA/spring_1_ok" || walk_fail "spring_1 did not complete"
front_before=$(front_item_requests)

# First death: each view loads its page again.
kill_web_processes
walk_wait 10 "the crash traced" grep -q "the web process crashed" "$WALK_TMP/morvane.log" ||
  walk_fail "the ended web process was not traced"
walk_wait 20 "the local copy of spring_1 again" walk_local_copy_shown spring_1 ||
  walk_fail "the view did not show its page again"
# The menu page opened the front item a second after its load; well past that,
# the reader still shows its choice.
sleep 3
walk_local_copy_shown spring_1 || walk_fail "the local copy did not stay"
[ "$(front_item_requests)" = "$front_before" ] || walk_fail "the menu page opened the front item again"
reader_gone && walk_fail "the reader ended"
walk_note "ok: the pages came back after their web processes died, the choice kept"

# Second death within the minute: no more reloads, one line each.
crashes=$(grep -c "the web process crashed" "$WALK_TMP/morvane.log")
kill_web_processes
walk_wait 10 "the views left as they are" \
  bash -c "[ \$(grep -c 'left as it is' '$WALK_TMP/morvane.log') -ge 2 ]" ||
  walk_fail "the second death was not traced as left alone"
sleep 2
[ "$(grep -c "the web process crashed" "$WALK_TMP/morvane.log")" -eq $((crashes + 2)) ] ||
  walk_fail "a reloaded page died again"
reader_gone && walk_fail "the reader ended"
walk_note "ok: left as they are after a second death"

# The reader's own controls still answer: a movement brings the strip down,
# the menu button slides the menu panel in, and Escape quits.
walk_show_strip
walk_wait 10 "the strip down" e2e_toolbar_on_screen || walk_fail "the strip did not come down"
walk_menu_button || walk_fail "the menu button could not be clicked"
walk_wait 5 "the menu panel" e2e_toolbar_on_screen 120 || walk_fail "the menu panel did not slide in"
walk_note "ok: strip and menu panel after the views were left"
walk_key Escape
e2e_expect_quit 10 "Escape"
walk_note "PASS web_process"
