# Measures of a process and its descendants from /proc, for the benchmarks.
# A process may end at any moment: each file is read on its own, and a
# measure that read nothing prints nothing and fails.
# shellcheck shell=bash

# The process and all its descendants (the web engine's processes). Each
# stat file is read on its own, so a process that ends during the scan only
# drops out of it; the root must still be there.
family() {  # family PID
  [ -r "/proc/$1/stat" ] || return 1
  local f line
  for f in /proc/[0-9]*/stat; do
    { read -r line <"$f"; } 2>/dev/null && printf '%s\n' "$line"
  done | awk -v root="$1" '
    { pid = $1; sub(/^.*\) /, ""); split($0, f, " "); parent[pid] = f[2] }
    END {
      keep[root] = 1; changed = 1
      while (changed) { changed = 0
        for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; changed = 1 } }
      for (p in keep) print p
    }'
}

# Each sums what it could read, and prints nothing when it read nothing.
pss_kb() {  # pss_kb PID...
  local total=0 read=0 p v
  for p in "$@"; do
    v=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null) && [ -n "$v" ] || continue
    total=$((total + v)); read=$((read + 1))
  done
  [ "$read" -gt 0 ] && echo "$total"
}

cpu_ticks() {  # cpu_ticks PID...: user + system time in clock ticks
  local total=0 read=0 p v
  for p in "$@"; do
    v=$(sed 's/^.*) //' "/proc/$p/stat" 2>/dev/null | awk '{print $12 + $13}') && [ -n "$v" ] || continue
    total=$((total + v)); read=$((read + 1))
  done
  [ "$read" -gt 0 ] && echo "$total"
}

# "name ticks" per process, for the breakdown of an idle period.
cpu_each() {  # cpu_each PID...
  local p
  for p in "$@"; do
    sed 's/^[0-9]* (\(.*\)) /\1 /' "/proc/$p/stat" 2>/dev/null | awk -v p="$p" '{print p, $1, $13 + $14}'
  done
}

# Voluntary context switches of a process's main thread: each is one time the
# thread went to sleep waiting for something, so one wakeup.
wakeups() {  # wakeups PID
  awk '/^voluntary_ctxt_switches:/ {print $2; found = 1} END {exit !found}' "/proc/$1/task/$1/status" 2>/dev/null
}
# Wakeups a second over SECONDS of rest, into WAKEUPS_PER_S ("" if unmeasured).
wakeups_at_rest() {  # wakeups_at_rest PID SECONDS
  local w0 w1
  WAKEUPS_PER_S=""
  w0=$(wakeups "$1") || return 1
  sleep "$2"
  w1=$(wakeups "$1") || return 1
  WAKEUPS_PER_S=$(awk -v d=$((w1 - w0)) -v s="$2" 'BEGIN {printf "%.2f", d / s}')
}
