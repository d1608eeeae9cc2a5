#!/usr/bin/env bash
# One reader per user, on a session bus of the test's own and without one:
# a second start while a reader runs ends at once with status 0, touches no
# file and leaves the first reader running (with the bus, the first comes to
# the front and takes the keyboard); a start that does not reach the first
# one's bus is still turned away by the lock file; of two starts at the same
# moment exactly one runs, with a whole data folder. Needs no site.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_setup "${1:-}"
command -v xdotool >/dev/null || walk_fail "xdotool is needed"
e2e_start_xvfb

# Every file under the temporary folder with its inode, size and change time.
snapshot() { find "$TMPDIR" -printf '%p %y %i %s %T@ %C@\n' | sort; }

root_window() { xwininfo -root | awk '/Window id:/ { print $4 }'; }
# Whether the keyboard focus is on one of the reader's windows.
reader_focused() {
  local focus; focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
  xdotool search --class morvane 2>/dev/null | grep -qx "$focus"
}

# Starts the reader again while one runs; it must end at once, with status 0,
# without touching a file. $1 names the case; extra words go to env.
second_start() {  # second_start CASE [env assignments...]
  local what=$1; shift
  local before after rc=0 t0 ms
  before=$(snapshot)
  t0=$(date +%s%N)
  env "$@" timeout 20 "$E2E_BIN/morvane" >"$WALK_TMP/second.out" 2>"$WALK_TMP/second.log" || rc=$?
  ms=$((($(date +%s%N) - t0) / 1000000))
  [ "$rc" -eq 0 ] || { cat "$WALK_TMP/second.log" >&2; walk_fail "[$what] the second start ended with status $rc"; }
  [ "$ms" -lt 5000 ] || walk_fail "[$what] the second start took $ms ms to end"
  after=$(snapshot)
  [ "$before" = "$after" ] || walk_fail "[$what] the second start touched files: $(diff <(echo "$before") <(echo "$after"))"
  reader_gone && walk_fail "[$what] the first reader ended"
  walk_note "ok: [$what] second start ended after $ms ms: $(cat "$WALK_TMP/second.log")"
}

# Two starts at the same moment: exactly one keeps running, with a whole
# data folder and its intro page; the other ends with status 0.
race() {  # race CASE
  local what=$1 b c rc=0 loser
  "$E2E_BIN/morvane" >"$WALK_TMP/b.out" 2>"$WALK_TMP/b.log" & b=$!
  "$E2E_BIN/morvane" >"$WALK_TMP/c.out" 2>"$WALK_TMP/c.log" & c=$!
  WALK_PIDS+=("$b" "$c")
  one_ended() { ! kill -0 "$b" 2>/dev/null || ! kill -0 "$c" 2>/dev/null; }
  walk_wait 10 "one of two starts to end" one_ended || walk_fail "[$what] both starts keep running"
  if kill -0 "$b" 2>/dev/null; then READER_PID=$b; loser=$c; else READER_PID=$c; loser=$b; fi
  wait "$loser" || rc=$?
  walk_forget "$loser"
  [ "$rc" -eq 0 ] || walk_fail "[$what] the start that lost ended with status $rc"
  sleep 1
  reader_gone && walk_fail "[$what] neither start runs"
  walk_wait 20 "the data folder" test -f "$DATA/intro.htm" || walk_fail "[$what] no data folder"
  e2e_check_local_pages
  e2e_wait_intro
  walk_note "ok: [$what] of two starts at once, one runs"
}

run_case() {  # run_case CASE
  local what=$1
  e2e_reader_to_intro
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    # The focus moves away; the second start brings the reader back to the front.
    xdotool windowfocus --sync "$(root_window)" 2>/dev/null
    reader_focused && walk_fail "[$what] the focus could not be moved off the reader"
    second_start "$what"
    walk_wait 5 "the reader to take the keyboard" reader_focused ||
      walk_fail "[$what] the running reader did not come to the front"
    # A start that does not reach this bus (another session) meets the lock.
    second_start "$what, no bus" -u DBUS_SESSION_BUS_ADDRESS
  else
    second_start "$what"
  fi
  kill -TERM "$READER_PID"
  e2e_expect_quit 10 "SIGTERM [$what]"

  race "$what"
  kill -TERM "$READER_PID"
  e2e_expect_quit 10 "SIGTERM after the race [$what]"
}

run_case "no session bus"
e2e_private_bus
run_case "session bus"
walk_note "PASS one_reader"
