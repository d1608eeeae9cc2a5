#!/bin/bash
# Start-up and quit of the real program under its own Xvfb: the window covers
# the screen plus the toolbar strip and the menu panel, the data folder is
# made fresh in the private temporary folder (a leftover one wiped without
# following its links), and SIGTERM, SIGINT and SIGHUP each end the program
# the normal way, removing the data folder.
# Usage: startup.sh <build dir holding the morvane binary>
set -u

BIN="${1:?usage: $0 <build dir>}/morvane"
fail() { echo "FAIL: $*" >&2; [ -f "${WORK:-}/app.log" ] && sed 's/^/  app: /' "$WORK/app.log" >&2; exit 1; }
[ -x "$BIN" ] || fail "no program at $BIN"
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is needed"
done

WORK=$(mktemp -d)
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null && wait "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

SW=1024
SH=768
Xvfb -displayfd 3 -screen 0 ${SW}x${SH}x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"
unset WAYLAND_DISPLAY
export GDK_BACKEND=x11

export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
PRIVATE="$TMPDIR/morvane-$(id -u)"
DATA="$PRIVATE/data_morvane"
OUTSIDE="$WORK/outside"

# Whether the program's toplevel covers the screen.
window_shown() {
  xwininfo -root -tree 2>/dev/null | grep '("morvane" ' | grep -q " ${SW}x${SH}+0+0 "
}
# Where the window's content (screen plus panel by screen plus strip) stands,
# as "+left+top", when the X server sees it as a window of its own; the
# toolkit may draw it as a part of the toplevel instead, and then this is empty.
content_position() {
  xwininfo -root -tree 2>/dev/null | awk -v size="$((SW + 120))x$((SH + 22))" '
    { for (i = 1; i <= NF; i++) if (index($i, size "+") == 1) { print $(i + 1); exit } }'
}

run_once() {  # $1: signal name
  local sig="$1"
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

  "$BIN" >"$WORK/app.log" 2>&1 &
  APP_PID=$!
  for _ in $(seq 150); do
    window_shown && break
    kill -0 "$APP_PID" 2>/dev/null || fail "[$sig] the program ended at start-up"
    sleep 0.1
  done
  window_shown || fail "[$sig] no toplevel covering the ${SW}x${SH} screen was mapped"
  local pos
  pos=$(content_position)
  if [ -n "$pos" ]; then
    [ "$pos" = "+0+-22" ] || fail "[$sig] the content stands at $pos, not +0+-22"
  else
    echo "note: the content area is not a window of its own on the X server; its size was not checked"
  fi

  for _ in $(seq 50); do [ -d "$DATA/image_actu" ] && [ -d "$DATA/document_actu" ] && break; sleep 0.1; done
  [ -d "$DATA/image_actu" ] || fail "[$sig] no image_actu in $DATA"
  [ -d "$DATA/document_actu" ] || fail "[$sig] no document_actu in $DATA"
  [ -z "$(ls -A "$DATA/image_actu")" ] || fail "[$sig] image_actu is not empty: $(ls -A "$DATA/image_actu")"
  [ -z "$(ls -A "$DATA/document_actu")" ] || fail "[$sig] document_actu is not empty"
  for old in old_ok stale link_to_folder; do
    [ -e "$DATA/$old" ] || [ -L "$DATA/$old" ] && fail "[$sig] leftover $old was not wiped"
  done
  [ "$(cat "$OUTSIDE/keep.txt")" = keep ] || fail "[$sig] a link's target was touched"
  [ "$(cat "$OUTSIDE/sub/deep.txt")" = deep ] || fail "[$sig] a folder behind a link was touched"
  [ "$(stat -c %a "$PRIVATE")" = 700 ] || fail "[$sig] the temporary folder is not private"

  kill -s "$sig" "$APP_PID"
  local ended=""
  for _ in $(seq 100); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then ended=1; break; fi
    sleep 0.1
  done
  [ -n "$ended" ] || fail "[$sig] the program did not end within 10 s"
  wait "$APP_PID"
  local rc=$?
  APP_PID=""
  [ "$rc" -eq 0 ] || fail "[$sig] the program did not quit normally (status $rc)"
  [ -e "$DATA" ] && fail "[$sig] the data folder was left behind: $(find "$DATA" | head)"
  [ -f "$OUTSIDE/keep.txt" ] || fail "[$sig] quitting removed a link's target"
  echo "ok: $sig"
}

for sig in TERM INT HUP; do
  run_once "$sig"
done
echo "PASS"
