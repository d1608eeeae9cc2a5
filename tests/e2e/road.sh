#!/usr/bin/env bash
# The reader's road against the sample site, with real pointer and key events:
# intro, ENGLISH, the front item downloaded with both progress bars and shown
# from its local copy, the menu panel, an item skipped during its download,
# an item sharing its picture folder, the skipped item again, and Escape.
# The data folder is checked after each step, byte for byte against the site.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_enter_namespace "$0" "$@"
e2e_setup "${1:-}"

# Bodies are slowed so that the bars can be seen during a download.
e2e_start_site --slow 3000
e2e_start_xvfb
e2e_reader_to_intro

# Language: the server's page takes over the whole view; the strip stays up.
walk_click_english
walk_wait_page "$WALK_BAND_FRONT" up 20 "the language page" || walk_fail "no language page"
walk_note "ok: language page"

# The menu opens the front item by itself: its info page, with the strip down.
walk_wait_page "$WALK_BAND_INFO" down 20 "the front item's info page" || walk_fail "no info page"
walk_wait 10 "the list" test -f "$DATA/harbour.txt" || walk_fail "no list"
[ -d "$DATA/document_actu/harbour" ] && [ -d "$DATA/image_actu/harbour" ] || walk_fail "no item folders"

# Both bars during the download.
walk_wait 20 "both progress bars partly filled" walk_bars_partial ||
  walk_fail "the progress bars were not seen during the download (P1 P1end P11 P11end P11mid: $(walk_bars))"
walk_note "ok: both progress bars during the download"

# The item's local copy is shown (after its info page says "done").
walk_wait 30 "the local copy of harbour" walk_local_copy_shown harbour || walk_fail "the local copy is not shown"
walk_wait 5 "harbour's marker" test -f "$DATA/harbour_ok"
e2e_check_item_complete harbour
walk_note "ok: local copy of harbour shown"

# The menu panel: a movement shows the strip, the menu button slides the panel in.
e2e_open_menu_panel
walk_wait_page "$WALK_BAND_LOCAL" down 10 "the page below the strip" || walk_fail "the page is not below the strip"
walk_note "ok: menu panel in"

# spring_1, skipped during its download: nothing partial stays, no marker.
walk_menu_item 1
walk_wait 10 "the panel out" walk_panel_out || walk_fail "the panel stayed in after the choice"
walk_wait_page "$WALK_BAND_INFO" down 20 "spring_1's info page" || walk_fail "no info page for spring_1"
two_done_early() {
  local f; f="$(walk_tmp)/b.png"
  walk_bars_partial early && walk_shot "$f" 80x16+0+0 && walk_near "$(walk_pixel "$f" 30 5)" ADA4A4
}
walk_wait 20 "spring_1 half downloaded" two_done_early || walk_fail "spring_1's download was not seen ($(walk_bars))"
walk_skip_button || walk_fail "the skip button could not be clicked"
walk_wait_page "$WALK_BAND_ONLINE" down 15 "the online page after the skip" || walk_fail "the skip did not open the online page"
sleep 1  # anything still running would now show in the folder
[ ! -e "$DATA/spring_1_ok" ] || walk_fail "a skipped item has its marker"
present=0
for f in "$DATA"/image_actu/spring/*; do
  [ -e "$f" ] || continue
  same_file "$f" "$E2E_BASE/spring_1/$(basename "$f")" "spring file $(basename "$f") after the skip"
  present=$((present + 1))
done
[ "$present" -lt 4 ] || walk_fail "every entry of the skipped item is there"
read -r p1l p1r p11l p11r _ <<<"$(walk_bars)"
walk_near "$p1r" FFFFFF || walk_near "$p11r" FFF5F8 && walk_fail "the bars are still shown after the skip"
walk_note "ok: skip during the download ($present of 4 entries kept, all whole)"

# Item N of the menu panel, shown from its local copy once it is whole in
# the data folder.
choose_whole_item() {  # choose_whole_item N KEY
  e2e_open_menu_panel
  walk_menu_item "$1"
  walk_wait 40 "the local copy of $2" walk_local_copy_shown "$2" || walk_fail "$2 is not shown"
  walk_wait 5 "$2's marker" test -f "$DATA/${2}_ok"
  e2e_check_item_complete "$2"
}

# spring_2 shares spring_1's picture folder.
choose_whole_item 2 spring_2
[ ! -e "$DATA/image_actu/spring_2" ] || walk_fail "spring_2 has a picture folder of its own"

# spring_1 again: it completes from what is there and what is missing.
choose_whole_item 1 spring_1

# Escape quits and takes the data folder with it.
walk_key Escape
e2e_expect_quit 15 "Escape"
walk_note "PASS road"
