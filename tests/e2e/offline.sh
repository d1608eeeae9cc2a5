#!/usr/bin/env bash
# Without a content server: ENGLISH leads to "Connection...", then after five
# seconds to the offline page, whose QUIT button ends the reader and removes
# the data folder.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_enter_namespace "$0" "$@"
e2e_setup "${1:-}"

e2e_start_xvfb
e2e_reader_to_intro
walk_click_english
clicked=$SECONDS
e2e_offline_then_quit "$clicked" left
walk_note "PASS offline"
