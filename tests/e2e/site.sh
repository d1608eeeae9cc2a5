#!/usr/bin/env bash
# The sample site's server: folder index, redirect to the folder, MIME types,
# nothing outside its root, the host filled into item lists, slowed bodies
# with their length announced. Runs on a free port of 127.0.0.1.
set -uo pipefail
source "$(dirname "$0")/common.bash"
bindir=$(cd "${1:?usage: bash site.sh <dir of the morvane binary>}" && pwd)
WALK_TMP=$(mktemp -d /tmp/morvane-site-test.XXXXXX)
trap 'walk_cleanup; rm -rf "$WALK_TMP"' EXIT
command -v curl >/dev/null || walk_fail "curl is needed"

walk_start_site "$bindir/morvane-site" --root "$E2E_SITE_ROOT" 127.0.0.1:0 || walk_fail "server"
url=$WALK_SITE_URL
host=${url#http://}; host=${host%/}
base="vostrim1/actu/data_morvane"

# path -> expected status and content type
check() {  # check PATH STATUS [TYPE]
  local got
  got=$(curl -s --path-as-is -o "$WALK_TMP/body" -w '%{http_code} %{content_type}' "$url$1")
  [ "${got%% *}" = "$2" ] || walk_fail "$1: status ${got%% *}, wanted $2"
  [ -z "${3:-}" ] || [ "${got#* }" = "$3" ] || walk_fail "$1: type ${got#* }, wanted $3"
}
check "$base/menu_morvane/" 200 "text/html; charset=utf-8"
cmp -s "$WALK_TMP/body" "$E2E_BASE/menu_morvane/index.html" || walk_fail "menu page differs"
check "$base/menu_morvane" 301
check "$base/harbour/harbour_boats.png" 200 image/png
cmp -s "$WALK_TMP/body" "$E2E_BASE/harbour/harbour_boats.png" || walk_fail "picture differs"
check "$base/harbour/harbour_quay.jpg" 200 image/jpeg
check "$base/harbour/story.css" 200 "text/css; charset=utf-8"
check "$base/extra_morvane/fin.htm" 200 "text/html; charset=utf-8"
check "$base/nothing.html" 404
check "$base/../../../../etc/passwd" 404
check "$base/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd" 404

# Lists name the server's own host, one full address per line.
check "$base/preload_morvane/harbour.txt" 200 "text/plain; charset=utf-8"
sed "s/{{HOST}}/$host/g" "$E2E_BASE/preload_morvane/harbour.txt" | cmp -s - "$WALK_TMP/body" ||
  walk_fail "list without the host filled in"
grep -q "^http://$host/$base/harbour/harbour.htm$" "$WALK_TMP/body" || walk_fail "first entry is not the document"
# Every entry of every list is served.
for list in "$E2E_BASE"/preload_morvane/*.txt; do
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    code=$(curl -s -o /dev/null -w '%{http_code}' "${line//\{\{HOST\}\}/$host}")
    [ "$code" = 200 ] || walk_fail "entry $line answers $code"
  done <"$list"
done
walk_stop_site

# Slowed: the length is announced, the body comes whole and takes its time.
walk_start_site "$bindir/morvane-site" --root "$E2E_SITE_ROOT" --slow 20000 127.0.0.1:0 || walk_fail "slow server"
file="$E2E_BASE/harbour/harbour_quay.jpg"
size=$(stat -c %s "$file")
start=$(date +%s%N)
headers=$(curl -s -D - -o "$WALK_TMP/slow" "${WALK_SITE_URL}$base/harbour/harbour_quay.jpg")
ms=$((($(date +%s%N) - start) / 1000000))
grep -qi "^content-length: $size" <<<"$headers" || walk_fail "slowed body without its length"
cmp -s "$WALK_TMP/slow" "$file" || walk_fail "slowed body differs"
min=$((size * 1000 / 20000 * 8 / 10))
[ "$ms" -ge "$min" ] || walk_fail "slowed body came in $ms ms, expected at least $min ms"
# A client that gives up half-way leaves the server serving.
curl -s -m 0.3 -o /dev/null "${WALK_SITE_URL}$base/harbour/harbour_quay.jpg"
check_alive=$(curl -s -o /dev/null -w '%{http_code}' "${WALK_SITE_URL}$base/index_eng.html")
[ "$check_alive" = 200 ] || walk_fail "server gone after a client hung up"
walk_stop_site

# A slow rate is kept: one byte a second gives at most two bytes in two
# seconds (one byte every tick of 50 ms would have given forty).
walk_start_site "$bindir/morvane-site" --root "$E2E_SITE_ROOT" --slow 1 127.0.0.1:0 || walk_fail "slow server"
curl -s -m 2 -o "$WALK_TMP/slow1" "${WALK_SITE_URL}$base/harbour/harbour_quay.jpg"
got=$(stat -c %s "$WALK_TMP/slow1" 2>/dev/null || echo 0)
[ "$got" -le 3 ] || walk_fail "--slow 1 sent $got bytes in two seconds"
walk_stop_site

# --status: every request gets that answer, with a page.
walk_start_site "$bindir/morvane-site" --root "$E2E_SITE_ROOT" --status 500 127.0.0.1:0 || walk_fail "failing server"
url=$WALK_SITE_URL
check "$base/index_eng.html" 500 "text/html; charset=utf-8"
grep -q "<title>500</title>" "$WALK_TMP/body" || walk_fail "no error page with --status"
check "$base/menu_morvane/" 500
walk_stop_site
rc=0; timeout 5 "$bindir/morvane-site" --status 42 127.0.0.1:0 >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || walk_fail "--status 42 was not refused as a usage error (status $rc)"
walk_note "PASS site"
