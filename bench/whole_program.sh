#!/usr/bin/env bash
# Whole-program figures of the reader, each against a baseline measured in the
# same run on the same Xvfb screen (1024 x 768):
#   1. launch to the intro page painted, against baseline_two_views (a minimal
#      GTK window with two WebKitGTK views) loading the same intro page;
#      target: within 1.1 times the baseline (median of RUNS launches each);
#   2. CPU used while idle in the reading phase, over IDLE_SECONDS (30), by the
#      reader and all its web-engine processes; target: under 0.5 % of one core;
#   3. memory after an item has been shown: proportional set size (the sum of
#      Pss in /proc/PID/smaps_rollup) of the reader and all its web-engine
#      processes, against the baseline showing the same item's page and the
#      menu page; target: within 1.1 times the baseline;
#   4. wakeups a second of the main thread at rest (its voluntary context
#      switches over the idle period), after the first item and again after
#      two more, against the baseline's; target: at most 3 a second.
#
# A figure that could not be measured (a process gone, nothing read) fails
# the run: it is reported as "not measured" and the script exits with 1.
#
#   bench/whole_program.sh [BUILD_DIR]      (default: build)
#
# As root it runs in a private network namespace (the content host's port is
# fixed by the build). Needs the benchmark option (MORVANE_BENCH, on by default).
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/support/walk.sh
source "$repo/tests/support/walk.sh"
bin=$(cd "${1:-$repo/build}" && pwd)
for b in morvane morvane-site baseline_two_views paint_probe; do
  [ -x "$bin/$b" ] || walk_fail "no $b in $bin (build with -DMORVANE_BENCH=ON)"
done
walk_enter_namespace "$0" "$bin" || walk_note "no private network namespace; using the machine's network"

RUNS=${RUNS:-5}
IDLE_SECONDS=${IDLE_SECONDS:-30}
walk_private_run morvane-bench
trap 'exit 130' INT TERM
walk_start_xvfb "${WALK_W}x${WALK_H}" || exit 1

# --- process measures -------------------------------------------------------------

# shellcheck source=proc_measures.sh
source "$repo/bench/proc_measures.sh"

breakdown() {  # breakdown BEFORE AFTER: per-process CPU % over the idle period
  join <(sort "$1") <(sort "$2") | awk -v hz="$(getconf CLK_TCK)" -v s="$IDLE_SECONDS" \
    '{printf "    %-22s %6.2f%%\n", $2 " (" $1 ")", ($5 - $3) / hz / s * 100}' >&2
}

# Over IDLE_SECONDS of rest: the CPU % of a process and its family (into
# IDLE_CPU) and the wakeups a second of its main thread (IDLE_WAKE); each
# stays empty when it could not be measured.
idle_measure() {  # idle_measure PID FAMILY_PIDS...
  local root=$1 c0 c1
  shift
  IDLE_CPU=""; IDLE_WAKE=""
  [ "$#" -gt 0 ] && c0=$(cpu_ticks "$@") || return 1
  cpu_each "$@" >"$WALK_TMP/cpu0"
  wakeups_at_rest "$root" "$IDLE_SECONDS" && IDLE_WAKE=$WAKEUPS_PER_S
  kill -0 "$root" 2>/dev/null && c1=$(cpu_ticks "$@") || return 1
  cpu_each "$@" >"$WALK_TMP/cpu1"
  breakdown "$WALK_TMP/cpu0" "$WALK_TMP/cpu1"
  IDLE_CPU=$(awk -v d=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" -v s="$IDLE_SECONDS" 'BEGIN {printf "%.2f", d / hz / s * 100}')
}

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# A ratio of two measured figures; "" when either is missing or not positive.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "" && b != "" && a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b}'; }

# --- 1. launch to the intro page painted --------------------------------------------

# Milliseconds from the start of a command to the page painted in the screen's
# middle, into LAUNCH_MS; the command's process id into LAUNCHED_PID.
launch_ms() {  # launch_ms command...
  local out="$WALK_TMP/probe.out" probe t0 t1 pid
  : >"$out"
  "$bin/paint_probe" 60 >"$out" &
  probe=$!
  walk_wait 20 "the screen to be clear" grep -q ready "$out" || { kill "$probe"; return 1; }
  t0=$(date +%s%N)
  "$@" >>"$WALK_TMP/launched.log" 2>&1 &
  pid=$!
  WALK_PIDS+=("$pid")
  LAUNCHED_PID=$pid
  wait "$probe" || { walk_stop "$pid"; return 1; }
  t1=$(sed -n 2p "$out")
  LAUNCHED_PID=$pid
  LAUNCH_MS=$(((t1 - t0) / 1000000))
}

# A first launch of the reader writes the intro page the baseline then loads.
walk_note "warming up"
launch_ms "$bin/morvane" || walk_fail "the reader's intro page was not seen"
page="$TMPDIR/page"; mkdir -p "$page"
walk_wait 10 "the intro page file" test -f "$DATA/intro.htm"
cp "$DATA/intro.htm" "$DATA/00.swf" "$page/"
walk_stop "$LAUNCHED_PID"
launch_ms "$bin/baseline_two_views" "file://$page/intro.htm" || walk_fail "the baseline's page was not seen"
walk_stop "$LAUNCHED_PID"

reader_ms=(); base_ms=()
for i in $(seq "$RUNS"); do
  launch_ms "$bin/morvane" || walk_fail "launch $i of the reader"
  walk_stop "$LAUNCHED_PID"; reader_ms+=("$LAUNCH_MS")
  launch_ms "$bin/baseline_two_views" "file://$page/intro.htm" || walk_fail "launch $i of the baseline"
  walk_stop "$LAUNCHED_PID"; base_ms+=("$LAUNCH_MS")
  walk_note "launch $i: reader ${reader_ms[-1]} ms, baseline ${base_ms[-1]} ms"
done
launch_reader=$(printf '%s\n' "${reader_ms[@]}" | median)
launch_base=$(printf '%s\n' "${base_ms[@]}" | median)

# --- 2 and 3. idle CPU and memory with an item shown --------------------------------------

walk_start_site "$bin/morvane-site" || exit 1
rm -rf "$DATA"
"$bin/morvane" >"$WALK_TMP/reader.log" 2>&1 &
reader=$!
WALK_PIDS+=("$reader")
walk_wait 30 "the intro page" walk_intro_painted || walk_fail "no intro page"
walk_click_english
walk_wait 40 "the front item" walk_local_copy_shown harbour || walk_fail "the front item was not shown"
walk_move $((WALK_W / 2)) $((WALK_H / 2))
sleep 3
mapfile -t pids < <(family "$reader")
reader_pss=$(pss_kb "${pids[@]}")
walk_note "reader with an item shown: ${#pids[@]} processes, ${reader_pss} kB Pss; idle for ${IDLE_SECONDS}s"
idle_measure "$reader" "${pids[@]}"
reader_cpu=$IDLE_CPU; reader_wake1=$IDLE_WAKE; reader_wake3=""
walk_note "reader at rest after one item: ${reader_wake1:-?} wakeups a second"

# Two more items, each shown from its local copy, then the same rest.
choose_item() {  # choose_item N KEY
  local try
  for try in 1 2 3; do
    walk_show_strip
    sleep 0.5
    walk_menu_button && walk_wait 5 "the menu panel" walk_panel_in && break
  done
  walk_menu_item "$1"
  walk_wait 40 "the local copy of $2" walk_local_copy_shown "$2"
}
if choose_item 1 spring_1 && choose_item 2 spring_2; then
  walk_move $((WALK_W / 2)) $((WALK_H / 2))
  sleep 3
  wakeups_at_rest "$reader" "$IDLE_SECONDS" && reader_wake3=$WAKEUPS_PER_S
fi
walk_note "reader at rest after three items: ${reader_wake3:-?} wakeups a second"
walk_stop "$reader"

site="${WALK_SITE_URL}vostrim1/actu/data_morvane"
"$bin/baseline_two_views" "$site/harbour/" "$site/menu_morvane/" >"$WALK_TMP/baseline.log" 2>&1 &
base=$!
WALK_PIDS+=("$base")
sleep 5
mapfile -t pids < <(family "$base")
base_pss=$(pss_kb "${pids[@]}")
walk_note "baseline with the item's page: ${#pids[@]} processes, ${base_pss} kB Pss; idle for ${IDLE_SECONDS}s"
idle_measure "$base" "${pids[@]}"
base_cpu=$IDLE_CPU; base_wake=$IDLE_WAKE
walk_stop "$base"

# --- report -----------------------------------------------------------------------------
launch_ratio=$(ratio "$launch_reader" "$launch_base")
pss_ratio=$(ratio "$reader_pss" "$base_pss")
unmeasured=0
# met / NOT met against an upper bound; "not measured" when the figure is missing.
verdict() {
  if [ -z "$1" ]; then
    unmeasured=1
    echo "not measured"
  else
    awk -v v="$1" -v t="$2" 'BEGIN {print (v + 0 <= t + 0) ? "met" : "NOT met"}'
  fi
}
# Numbers of a process's figure, or "-" for one that was not measured.
shown() { [ -n "$1" ] && echo "$1" || echo "-"; }
v_launch=$(verdict "$launch_ratio" 1.10)
v_cpu=$(verdict "$reader_cpu" 0.499)
v_pss=$(verdict "$pss_ratio" 1.10)
v_wake1=$(verdict "$reader_wake1" 3)
v_wake3=$(verdict "$reader_wake3" 3)
echo
echo "whole-program figures (medians of $RUNS launches; idle over ${IDLE_SECONDS}s)"
printf '  %-38s %10s %10s %7s  %s\n' "" reader baseline ratio target
printf '  %-38s %8s ms %7s ms %7s  <= 1.10 (%s)\n' "launch to intro page painted" "$(shown "$launch_reader")" "$(shown "$launch_base")" "$(shown "$launch_ratio")" "$v_launch"
printf '  %-38s %9s%% %9s%% %7s  < 0.5%% of a core (%s)\n' "CPU idle in the reading phase" "$(shown "$reader_cpu")" "$(shown "$base_cpu")" "-" "$v_cpu"
printf '  %-38s %7s kB %7s kB %7s  <= 1.10 (%s)\n' "memory (Pss) after an item shown" "$(shown "$reader_pss")" "$(shown "$base_pss")" "$(shown "$pss_ratio")" "$v_pss"
printf '  %-38s %8s/s %8s/s %7s  <= 3/s (%s)\n' "main thread wakeups at rest, 1 item" "$(shown "$reader_wake1")" "$(shown "$base_wake")" "-" "$v_wake1"
printf '  %-38s %8s/s %8s/s %7s  <= 3/s (%s)\n' "main thread wakeups at rest, 3 items" "$(shown "$reader_wake3")" "$(shown "$base_wake")" "-" "$v_wake3"
[ -n "$base_wake" ] || { echo "  the baseline's wakeups were not measured"; unmeasured=1; }
if [ "$unmeasured" -ne 0 ]; then
  echo "FAILED: a figure could not be measured; this run proves nothing about it"
  exit 1
fi
