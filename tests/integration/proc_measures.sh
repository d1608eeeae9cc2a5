#!/usr/bin/env bash
# The benchmarks' process measures hold while processes come and go: a scan
# of /proc during which processes end still finds the root and its living
# children, and a measure of a process that is gone says so instead of 0.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../bench/proc_measures.sh
source "$repo/bench/proc_measures.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

sleep 60 &
child=$!
# Short-lived processes, started and ended all through the scans.
( while :; do /bin/true & /bin/true & wait; done ) &
churn=$!
trap 'kill "$churn" "$child" 2>/dev/null; wait 2>/dev/null' EXIT

for i in $(seq 100); do
  found=$(family $$ | sort -n | tr '\n' ' ')
  [[ " $found " == *" $$ "* && " $found " == *" $child "* ]] || fail "scan $i found '$found'"
done

pss=$(pss_kb $$ "$child") || fail "no Pss read for living processes"
[ "$pss" -gt 0 ] || fail "Pss of living processes is $pss"
cpu_ticks $$ >/dev/null || fail "no CPU time read for this shell"
wakeups $$ >/dev/null || fail "no wakeups read for this shell"

gone=$(sh -c 'echo $$')
! family "$gone" >/dev/null || fail "a scan of a process that is gone gave a family"
[ -z "$(pss_kb "$gone")" ] || fail "a process that is gone has a Pss"
! cpu_ticks "$gone" >/dev/null || fail "a process that is gone has a CPU time"
! wakeups "$gone" >/dev/null || fail "a process that is gone has wakeups"
! wakeups_at_rest "$gone" 0 || fail "a process that is gone has a rest figure"
[ -z "$WAKEUPS_PER_S" ] || fail "a process that is gone has wakeups a second"
echo "PASS proc_measures"
