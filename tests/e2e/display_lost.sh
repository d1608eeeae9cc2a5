#!/usr/bin/env bash
# The display goes away under a running reader (its X server killed, or ended
# the orderly way): the reader ends the normal way, with status 0, shows no
# message, removes its data folder, and its web-engine processes end with it.
# Needs no site.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_setup "${1:-}"

for sig in KILL TERM; do
  e2e_start_xvfb
  e2e_reader_to_intro
  children=$(pgrep -P "$READER_PID" | tr '\n' ' ')
  [ -n "$children" ] || walk_fail "[$sig] the reader has no web-engine processes"
  kill -s "$sig" "$WALK_XVFB_PID"
  wait "$WALK_XVFB_PID" 2>/dev/null
  walk_forget "$WALK_XVFB_PID"
  e2e_expect_quit 10 "the X server ended by SIG$sig"
  grep -q "the display is gone" "$WALK_TMP/morvane.log" || walk_fail "[$sig] the reader did not say why it ended"
  children_gone() {
    local p
    for p in $children; do kill -0 "$p" 2>/dev/null && return 1; done
    return 0
  }
  walk_wait 10 "the web-engine processes to end" children_gone || walk_fail "[$sig] web-engine processes outlived the reader: $children"
  [ -z "$(ls -A "$TMPDIR/morvane-$(id -u)" | grep -v '^data_morvane.lock$')" ] ||
    walk_fail "[$sig] left in the temporary folder: $(ls -A "$TMPDIR/morvane-$(id -u)")"
done
walk_note "PASS display_lost"
