#!/usr/bin/env bash
# Without a content server: ENGLISH leads to "Connection...", then after five
# seconds to the offline page, whose QUIT button ends the reader and removes
# the data folder.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_enter_namespace "$0" "$@"
e2e_setup "${1:-}"

walk_start_xvfb "${WALK_W}x${WALK_H}" || walk_fail "Xvfb"
e2e_reader_to_intro
walk_click_english
clicked=$SECONDS

# The offline page is several lines high; "Connection..." is one line.
offline_shown() {
  local f box; f="$(walk_tmp)/offline.png"
  walk_shot "$f" || return 1
  box=$(walk_dark_box "$f") || return 1
  set -- $box
  [ "$2" -gt 150 ]
}
walk_wait 20 "the offline page" offline_shown || walk_fail "the offline page did not come"
[ $((SECONDS - clicked)) -ge 4 ] || walk_fail "the offline page came before the connection check's five seconds"
walk_shot "$WALK_TMP/offline.png"
xy=$(walk_find_button "$WALK_TMP/offline.png" bottom) || walk_fail "QUIT not found"
walk_note "ok: offline page; QUIT at $xy"
# shellcheck disable=SC2086
walk_click $xy
e2e_expect_quit 10 "QUIT on the offline page"
walk_note "PASS offline"
