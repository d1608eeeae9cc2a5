#!/usr/bin/env bash
# The reader's own cost per entry of an item, with the real window on Xvfb
# (1024 x 768) against a loopback server that answers at once
# (entry_server, built from bench/entry_server.cpp: headers and body in one
# write).
#
# For each count N (COUNTS, default "300 1000") the front item of the sample
# site is replaced by N entries of 1 KiB; a fresh reader is started, English
# is clicked, and the run waits for the item's completion marker. The server
# logs the time of every request. The item's first entry is requested twice
# (as the local index file, then into the image folder), so the entries make
# N + 1 requests with N waits of 10 ms between them, one before each request
# after the first. The figure is
#     ratio = (time of the last entry request - time of the first) / (N x 10 ms)
# target: at most 1.15. A run in which an entry request, an entry file or the
# marker is missing is a failure of the benchmark (exit status 1).
#
#   bench/entry_cost.sh [BUILD_DIR]      (default: build)
#
# Runs in a private network namespace (the content host's port is fixed by the
# build). Needs the benchmark option (MORVANE_BENCH, on by default). KEEP_LOGS=DIR keeps each run's
# request log there ("requests.N": one "MONOTONIC_NS PATH" line a request).
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/support/walk.sh
source "$repo/tests/support/walk.sh"
bin=$(cd "${1:-$repo/build}" && pwd)
server_bin=${SERVER_BIN:-$bin/entry_server}
[ -x "$bin/morvane" ] || walk_fail "no morvane in $bin"
[ -x "$server_bin" ] || walk_fail "no entry_server in $bin (build with -DMORVANE_BENCH=ON)"
walk_enter_namespace "$0" "$bin" || walk_note "no private network namespace; using the machine's network"

COUNTS=${COUNTS:-300 1000}
WAIT_MS=10
TARGET=1.15
# The content host built into the reader (MORVANE_CONTENT_HOST).
HOST=${CONTENT_HOST:-127.0.0.1:8642}
walk_private_run morvane-entries
trap 'exit 130' INT TERM
walk_start_xvfb "${WALK_W}x${WALK_H}" || exit 1

site="$TMPDIR/site"
cp -r "$repo/demo/site" "$site"
item="$site/vostrim1/actu/data_morvane/harbour"
list="$site/vostrim1/actu/data_morvane/preload_morvane/harbour.txt"
kib=$(head -c 1024 /dev/zero | tr '\0' 'x')

# One item of N entries, and the reader taking it whole: "RATIO MS_PER_ENTRY"
# into MEASURED, or a failure.
measure() {  # measure N
  local n=$1 log="$TMPDIR/requests.$1" i ok=1
  MEASURED=
  rm -f "$item"/e*.txt
  : >"$list"
  for ((i = 0; i < n; i++)); do
    printf '%s' "$kib" >"$item/e$i.txt"
    echo "http://{{HOST}}/vostrim1/actu/data_morvane/harbour/e$i.txt" >>"$list"
  done
  : >"$log"
  : >"$WALK_TMP/server.out"
  "$server_bin" "$site" "$HOST" "$log" >"$WALK_TMP/server.out" 2>"$WALK_TMP/server.err" &
  local server=$!
  WALK_PIDS+=("$server")
  walk_wait 20 "the server" grep -q serving "$WALK_TMP/server.out" || { cat "$WALK_TMP/server.err" >&2; walk_stop "$server"; return 1; }
  rm -rf "$DATA"
  "$bin/morvane" >"$WALK_TMP/reader.$n.log" 2>&1 &
  local reader=$!
  WALK_PIDS+=("$reader")
  walk_wait 30 "the intro page" walk_intro_painted && walk_click_english &&
    walk_wait $((n / 10 + 60)) "the item's completion marker" test -e "$DATA/harbour_ok" || ok=0
  # The reader empties its data folder when it ends: count the files first.
  local files
  files=$(find "$DATA/image_actu/harbour" -name 'e*.txt' -size 1024c 2>/dev/null | wc -l)
  walk_stop "$reader"
  walk_stop "$server"
  [ "$ok" = 1 ] || return 1
  [ "$files" -eq "$n" ] || { walk_note "$files of $n entry files in the image folder"; return 1; }
  [ -z "${KEEP_LOGS:-}" ] || cp "$log" "$KEEP_LOGS/requests.$n"
  MEASURED=$(awk -v n="$n" -v wait="$WAIT_MS" '
    $2 ~ /\/harbour\/e[0-9]+\.txt$/ { if (!count++) first = $1; last = $1 }
    END {
      if (count != n + 1) { printf "%d entry requests, %d expected\n", count, n + 1 > "/dev/stderr"; exit 1 }
      printf "%.3f %.2f\n", (last - first) / (n * wait * 1e6), (last - first) / 1e6 / n
    }' "$log") && [ -n "$MEASURED" ]
}

results=()
status=0
for n in $COUNTS; do
  walk_note "item of $n entries of 1 KiB"
  if measure "$n"; then
    results+=("$n $MEASURED")
    walk_note "$n entries: ratio ${MEASURED% *}"
  else
    walk_note "FAIL: no figure for $n entries"
    results+=("$n - -")
    status=1
  fi
done

echo
echo "cost per entry: first to last entry request, against the reader's waits of ${WAIT_MS} ms"
printf '  %8s %12s %8s  %s\n' entries "ms/entry" ratio "target <= $TARGET"
for r in "${results[@]}"; do
  read -r n ratio per <<<"$r"
  if [ "$ratio" = - ]; then
    printf '  %8s %12s %8s  %s\n' "$n" - - "NOT MEASURED (failure)"
  else
    printf '  %8s %12s %8s  %s\n' "$n" "$per" "$ratio" \
      "$(awk -v v="$ratio" -v t="$TARGET" 'BEGIN {print (v + 0 <= t + 0) ? "met" : "NOT met"}')"
  fi
done
exit "$status"
