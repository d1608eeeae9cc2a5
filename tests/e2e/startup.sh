#!/usr/bin/env bash
# Start-up and quit of the reader on its own Xvfb: the window covers the
# screen plus the toolbar strip and the menu panel, the data folder is made
# fresh in the private temporary folder (a leftover one wiped without
# following its links), and SIGTERM, SIGINT, SIGHUP and Escape at the intro
# each end the reader the normal way, removing the data folder (and the run's
# own private folder when the usual one could not be used). Needs no site and
# no network.
set -uo pipefail
source "$(dirname "$0")/common.bash"
e2e_setup "${1:-}"
command -v xwininfo >/dev/null || walk_fail "xwininfo is needed"
e2e_start_xvfb

PRIVATE="$TMPDIR/morvane-$(id -u)"
OUTSIDE="$E2E_TMP/outside"

# Whether the reader's toplevel covers the screen.
window_shown() {
  xwininfo -root -tree 2>/dev/null | grep '("morvane" ' | grep -q " ${WALK_W}x${WALK_H}+0+0 "
}
# Where the window's content (screen plus panel by screen plus strip) stands,
# as "+left+top", when the X server sees it as a window of its own; the
# toolkit may draw it as a part of the toplevel instead, and then this is empty.
content_position() {
  xwininfo -root -tree 2>/dev/null | awk -v size="$((WALK_W + 120))x$((WALK_H + 22))" '
    { for (i = 1; i <= NF; i++) if (index($i, size "+") == 1) { print $(i + 1); exit } }'
}
window_or_gone() { window_shown || reader_gone; }
both_folders() { [ -d "$DATA/image_actu" ] && [ -d "$DATA/document_actu" ]; }

run_once() {  # run_once SIGNAL
  local sig=$1 pos old
  # A leftover from an earlier run: files, nested folders, links out of it.
  mkdir -p "$OUTSIDE/sub" "$DATA/image_actu/old/deeper" "$DATA/document_actu/old" "$DATA/stale"
  chmod 700 "$PRIVATE"
  echo keep >"$OUTSIDE/keep.txt"
  echo deep >"$OUTSIDE/sub/deep.txt"
  echo x >"$DATA/image_actu/old/deeper/p.jpg"
  echo x >"$DATA/document_actu/old/index.html"
  echo x >"$DATA/old_ok"
  ln -s "$OUTSIDE" "$DATA/link_to_folder"
  ln -s "$OUTSIDE/keep.txt" "$DATA/image_actu/link_to_file"

  e2e_start_reader
  walk_wait 15 "the window" window_or_gone || walk_fail "[$sig] no toplevel covering the ${WALK_W}x${WALK_H} screen was mapped"
  reader_gone && walk_fail "[$sig] the reader ended at start-up"
  pos=$(content_position)
  if [ -n "$pos" ]; then
    [ "$pos" = "+0+-22" ] || walk_fail "[$sig] the content stands at $pos, not +0+-22"
  else
    walk_note "the content area is not a window of its own on the X server; its size was not checked"
  fi

  walk_wait 5 "image_actu and document_actu" both_folders || walk_fail "[$sig] no image_actu/document_actu in $DATA"
  [ -z "$(ls -A "$DATA/image_actu")" ] || walk_fail "[$sig] image_actu is not empty: $(ls -A "$DATA/image_actu")"
  [ -z "$(ls -A "$DATA/document_actu")" ] || walk_fail "[$sig] document_actu is not empty"
  for old in old_ok stale link_to_folder; do
    [ -e "$DATA/$old" ] || [ -L "$DATA/$old" ] && walk_fail "[$sig] leftover $old was not wiped"
  done
  [ "$(cat "$OUTSIDE/keep.txt")" = keep ] || walk_fail "[$sig] a link's target was touched"
  [ "$(cat "$OUTSIDE/sub/deep.txt")" = deep ] || walk_fail "[$sig] a folder behind a link was touched"
  [ "$(stat -c %a "$PRIVATE")" = 700 ] || walk_fail "[$sig] the temporary folder is not private"

  if [ "$sig" = Escape ]; then
    walk_key Escape
    e2e_expect_quit 10 "Escape at the intro"
  else
    kill -s "$sig" "$READER_PID"
    e2e_expect_quit 10 "SIG$sig"
  fi
  [ -f "$OUTSIDE/keep.txt" ] || walk_fail "[$sig] quitting removed a link's target"
}

for sig in TERM INT HUP Escape; do
  run_once "$sig"
done

# The usual private folder open to others: the reader makes a fresh private
# folder for the run and removes it at quit, after the data folder.
chmod 755 "$PRIVATE"
own_folder() { find "$TMPDIR" -maxdepth 1 -name "morvane-$(id -u)-*" | head -n1; }
own_pages() { local own; own=$(own_folder); [ -n "$own" ] && [ -f "$own/data_morvane/intro.htm" ]; }
e2e_start_reader
walk_wait 15 "the data folder in a fresh private folder" own_pages || walk_fail "no data folder in a fresh private folder"
[ "$(stat -c %a "$(own_folder)")" = 700 ] || walk_fail "the fresh folder is not private"
kill -s TERM "$READER_PID"
e2e_expect_quit 10 "SIGTERM with a fresh private folder"
[ -z "$(own_folder)" ] || walk_fail "the fresh private folder was left behind: $(own_folder)"
[ -d "$PRIVATE" ] || walk_fail "the usual folder was touched"
walk_note "PASS startup"
