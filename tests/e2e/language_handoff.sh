#!/usr/bin/env bash
# The language handoff with each answer of the content server: a server that
# answers 404 (chosen with FRANCAIS, left with QUITTER) and one that answers
# 500 (ENGLISH, QUIT) both lead to the offline page after the connection
# check's five seconds, never to the server's error page; the sample site
# chosen with FRANCAIS leads to the French pages.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_enter_namespace "$0" "$@"
e2e_setup "${1:-}"
e2e_start_xvfb

failing_server() {  # failing_server STATUS LANGUAGE QUITSIDE
  walk_note "--- a content server answering $1, chosen with $2"
  e2e_start_site --status "$1"
  e2e_reader_to_intro
  if [ "$2" = FRANCAIS ]; then walk_click_french; else walk_click_english; fi
  local clicked=$SECONDS
  e2e_offline_then_quit "$clicked" "$3"
  grep -q "GET /vostrim1/actu/data_morvane/index_$([ "$2" = FRANCAIS ] && echo fr || echo eng).html $1" "$WALK_TMP/site.log" ||
    walk_fail "the server was not asked for the language page"
  walk_stop_site
}
failing_server 404 FRANCAIS right
failing_server 500 ENGLISH left

walk_note "--- the sample site, chosen with FRANCAIS"
e2e_start_site
e2e_reader_to_intro
walk_click_french
walk_wait_page "$WALK_BAND_FRONT" up 20 "the language page" || walk_fail "no language page"
walk_wait_page "$WALK_BAND_INFO" down 20 "the front item's info page" || walk_fail "no info page"
grep -q "GET /vostrim1/actu/data_morvane/index_fr.html 200" "$WALK_TMP/site.log" || walk_fail "not the French language page"
grep -q "GET /vostrim1/actu/data_morvane/harbour/info_fr.html 200" "$WALK_TMP/site.log" ||
  walk_fail "not the French info page"
walk_note "ok: French pages"
walk_key Escape
e2e_expect_quit 10 "Escape"
walk_note "PASS language_handoff"
