#!/usr/bin/env bash
# A web process of the reader that dies (killed here, as the system might for
# memory) is traced, and its view loads its page again: the front item's local
# copy comes back on screen and the reader goes on.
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

pids=$(web_processes)
[ -n "$pids" ] || walk_fail "no web process of the reader found"
walk_note "web processes: $(echo $pids)"
# shellcheck disable=SC2086
kill -KILL $pids
walk_wait 10 "the crash traced" grep -q "the web process crashed" "$WALK_TMP/morvane.log" ||
  walk_fail "the ended web process was not traced"
walk_wait 20 "the local copy of harbour again" walk_local_copy_shown harbour || walk_fail "the view did not show its page again"
sleep 1
walk_local_copy_shown harbour || walk_fail "the local copy did not stay"
reader_gone && walk_fail "the reader ended"
walk_note "ok: the page came back after its web process died"
walk_key Escape
e2e_expect_quit 10 "Escape"
walk_note "PASS web_process"
