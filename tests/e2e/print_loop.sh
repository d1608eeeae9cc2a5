#!/usr/bin/env bash
# A page that asks to print again and again, as the front item's info page of
# an otherwise normal site: the reader shows no print dialog, and Escape, the
# close button and SIGTERM each still end it, removing the data folder.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_enter_namespace "$0" "$@"
e2e_setup "${1:-}"
command -v xwininfo >/dev/null || walk_fail "xwininfo is needed"

E2E_SITE_ROOT="$E2E_TMP/site"
cp -r "$e2e_repo/demo/site" "$E2E_SITE_ROOT"
cat >"$E2E_SITE_ROOT/vostrim1/actu/data_morvane/harbour/info_eng.html" <<'PAGE'
<!DOCTYPE html>
<html><head><meta charset="us-ascii"><title>info</title>
<style>body{margin:0;background:#F2F5EE}
#band{position:absolute;left:0;top:0;right:0;height:56px;background:#5C7F3A}</style>
<script>
var asked = 0;
function again() { window.print(); asked++; setTimeout(again, 0); }
window.onload = again;
</script></head><body><div id="band"></div></body></html>
PAGE

e2e_start_site
e2e_start_xvfb

# A window with a title on screen (a dialog); the reader's own has none.
other_window() { xdotool search --onlyvisible --name . >/dev/null 2>&1; }
refusals() { grep -c '^Print refused' "$WALK_TMP/morvane.log" 2>/dev/null || echo 0; }

to_printing_page() {  # to_printing_page how
  rm -rf "${TMPDIR:?}"/*
  e2e_reader_to_intro
  walk_click_english
  walk_wait_page "$WALK_BAND_INFO" down 30 "the printing info page" || walk_fail "[$1] no info page"
  local first; first=$(refusals)
  sleep 2
  [ "$(refusals)" -gt "$first" ] || walk_fail "[$1] the page is not asking to print (refusals: $(refusals))"
  other_window && walk_fail "[$1] a dialog is up: $(xwininfo -root -tree | grep -E '^ +0x')"
  walk_note "ok: the page keeps asking to print, no dialog"
}

to_printing_page Escape
walk_key Escape
e2e_expect_quit 10 "Escape"

to_printing_page "the close button"
walk_close_button || walk_fail "the close button could not be clicked"
e2e_expect_quit 12 "the close button"

to_printing_page SIGTERM
kill -s TERM "$READER_PID"
e2e_expect_quit 10 "SIGTERM"

walk_note "PASS print_loop"
