#!/usr/bin/env bash
# The close button: the strip goes up, the goodbye page shows, and the reader
# quits one period of Tfin (5 s) after the click (not before), removing the
# data folder; Escape meanwhile quits at once. Then the "credit" page: a click
# in the main view quits. The periods come from the reader's control table.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_enter_namespace "$0" "$@"
e2e_setup "${1:-}"
fin_ms=$(e2e_period Tfin)
restart_ms=$(e2e_period T11)

e2e_start_site
e2e_start_xvfb

# --- close button
e2e_reader_to_front_item
walk_close_button || walk_fail "the close button could not be clicked"
clicked=$WALK_CLICKED_NS
goodbye_shown() {  # white page, strip up, dark "Goodbye" text in the middle
  local f; f="$(walk_tmp)/bye.png"
  walk_shot "$f" || return 1
  walk_near "$(walk_pixel "$f" 600 10)" FFFFFF && walk_near "$(walk_pixel "$f" 8 5)" FFFFFF &&
    walk_dark_box "$f" "400x200+$((WALK_W / 2 - 200))+$((WALK_H * 2 / 5 - 50))" >/dev/null
}
walk_wait 4 "the goodbye page" goodbye_shown || walk_fail "no goodbye page with the strip up"
# In the closing phase a movement leaves the strip up.
walk_wiggle $((WALK_W / 2)) $((WALK_H / 2))
sleep 0.5
walk_screen_is 600 10 FFFFFF || walk_fail "the strip came down in the closing phase"
elapsed_ms() { echo $((($(date +%s%N) - clicked) / 1000000)); }
while [ "$(elapsed_ms)" -lt $((fin_ms - 700)) ]; do
  reader_gone && walk_fail "the reader quit $(elapsed_ms) ms after the click, before ${fin_ms} ms"
  sleep 0.1
done
e2e_expect_quit $((fin_ms / 1000 + 3)) "the close button"
walk_note "ok: quit $(elapsed_ms) ms after the close button"

# --- Escape in the closing phase quits at once
rm -rf "$TMPDIR"/*
e2e_reader_to_front_item
walk_close_button || walk_fail "the close button could not be clicked"
clicked=$WALK_CLICKED_NS
walk_wait 4 "the goodbye page" goodbye_shown || walk_fail "no goodbye page with the strip up"
walk_key Escape
e2e_expect_quit 3 "Escape in the closing phase"
[ "$(elapsed_ms)" -lt $((fin_ms - 700)) ] || walk_fail "Escape in the closing phase waited for the close button's quit"

# --- a click on the "credit" page
rm -rf "$TMPDIR"/*
e2e_reader_to_front_item
e2e_open_menu_panel
walk_menu_item 3
credit_shown() { walk_band_is "$WALK_BAND_INFO" any || walk_local_copy_shown credits; }
walk_wait 20 "the credit page" credit_shown || walk_fail "no credit page"
sleep "$(e2e_seconds $((restart_ms + 1000)))"  # the title watcher restarts one period of T11 after the choice
reader_gone && walk_fail "the reader quit before the click"
walk_click 300 $((WALK_H - 100))
e2e_expect_quit 10 "a click on the credit page"
walk_note "PASS close"
