#!/usr/bin/env bash
# Every choice shows its own item, against a copy of the sample site whose
# stories' info pages are titled "done" from the start and whose spring items
# take a few seconds to download: the front item; spring_1; the front item
# again, shown at once from its copy (the title watcher then goes on polling
# that copy); spring_2, whose info page says "done" before its download
# starts. Each item is shown from its own local copy once it is whole in the
# data folder, and never the item shown before it. Escape quits.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_enter_namespace "$0" "$@"
e2e_setup "${1:-}"

site="$E2E_TMP/site"
cp -r "$E2E_SITE_ROOT" "$site" || walk_fail "cannot copy the sample site"
E2E_SITE_ROOT=$site
E2E_BASE="$E2E_SITE_ROOT/vostrim1/actu/data_morvane"
for f in "$E2E_BASE"/{harbour,spring_1,spring_2}/info_*.html; do
  sed -i 's|<title>info</title>|<title>done</title>|' "$f"
  grep -q '<title>done</title>' "$f" || walk_fail "no title to change in $f"
done
# A large last entry for each spring item: at the slow rate below it takes
# about three seconds, while a page comes in its first piece, at once.
for n in 1 2; do
  head -c 600000 /dev/zero >"$E2E_BASE/spring_$n/pad_$n.bin"
  echo "http://{{HOST}}/vostrim1/actu/data_morvane/spring_$n/pad_$n.bin" >>"$E2E_BASE/preload_morvane/spring_$n.txt"
done

e2e_start_site --slow 200000
e2e_start_xvfb
e2e_reader_to_front_item
e2e_check_item_complete harbour

# Item N of the menu panel: its info page (unless it is complete already),
# then its own local copy, and nothing of the item shown before it after
# the choice.
choose_and_see() {  # choose_and_see N KEY PREVIOUS [complete]
  local n=$1 key=$2 previous=$3 t
  e2e_open_menu_panel
  walk_menu_item "$n"
  if [ "${4:-}" != complete ]; then
    walk_wait 20 "$key's info page" walk_band_is "$WALK_BAND_INFO" any || walk_fail "no info page for $key"
  fi
  for ((t = 0; t < 300; t++)); do
    walk_local_copy_shown "$key" && break
    [ "${4:-}" != complete ] && walk_local_copy_shown "$previous" &&
      walk_fail "the copy of $previous was shown after $key was chosen"
    sleep 0.1
  done
  walk_local_copy_shown "$key" || walk_fail "$key was not shown"
  walk_wait 5 "$key's marker" test -f "$DATA/${key}_ok"
  e2e_check_item_complete "$key"
  sleep 2
  walk_local_copy_shown "$key" || walk_fail "$key did not stay on screen"
  walk_note "ok: $key shown from its own copy"
}
choose_and_see 1 spring_1 harbour
choose_and_see 0 harbour spring_1 complete
choose_and_see 2 spring_2 harbour

walk_key Escape
e2e_expect_quit 15 "Escape"
walk_note "PASS chosen_item"
