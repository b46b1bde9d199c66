# The published feed through nginx: Debian's nginx with its pub/sub module runs the
# configuration of doc/nginx-nchan.conf (its paths moved into a folder of the test's own, on
# 127.0.0.1 and a free port, not as a system service); `torvanex --serve --publish` is started
# before nginx, so its first updates fail (said once) and are caught up; 500 event-stream
# subscribers through nginx must all have the lap the operator times in tmux, and the time
# from the press is printed. Skipped (status 77) without nginx, its module or python3.
# Usage: bash nchan_e2e.sh path/to/torvanex path/to/source
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../e2e/lib.sh"
source "$here/chromium.sh"
[ $# -ge 2 ] || { echo "usage: $0 path/to/torvanex path/to/source" >&2; exit 2; }
source_dir=$2
subscribers=${TVX_SUBSCRIBERS:-500}

nginx=$(command -v nginx || { [ -x /usr/sbin/nginx ] && echo /usr/sbin/nginx; } || true)
module=/usr/lib/nginx/modules/ngx_nchan_module.so
if [ -z "$nginx" ]; then
    echo "SKIP: no nginx (Debian's package nginx); the published feed is not tried"
    exit 77
fi
if [ ! -f "$module" ]; then
    echo "SKIP: no nchan module at $module (Debian's package libnginx-mod-nchan)"
    exit 77
fi
command -v python3 >/dev/null 2>&1 || { echo "SKIP: no python3 for the subscribers"; exit 77; }

ngx=$(mktemp -d -t tvx-nchan.XXXXXX)
chmod 755 "$ngx"  # nginx's workers read the page from here
export E2E_STATE_HOME=$ngx/state
serve_pid="" crowd_pid="" browser_pid="" reader_pid=""
finish() {
    local p
    for p in $reader_pid $browser_pid $crowd_pid $serve_pid; do kill "$p" 2>/dev/null; done
    for p in $reader_pid $browser_pid $crowd_pid $serve_pid; do wait "$p" 2>/dev/null; done
    [ -f "$ngx/nginx.pid" ] && kill -QUIT "$(cat "$ngx/nginx.pid")" 2>/dev/null
    for _ in $(seq 50); do [ -f "$ngx/nginx.pid" ] || break; sleep 0.1; done
    e2e_stop
    rm -rf -- "$ngx"
}
e2e_start "$1"
trap finish EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$ngx/www" "$ngx/lib" "$ngx/log"
cp "$source_dir"/src/live/page/* "$ngx/www/"
chmod 644 "$ngx"/www/*
# The documented configuration, its machine paths moved into the test's folder.
sed -e "s|listen 80;|listen 127.0.0.1:$port;|" \
    -e "s|/var/www/torvanex/|$ngx/www/|" \
    -e "s|/var/lib/nginx/|$ngx/lib/|" \
    -e "s|/var/log/nginx/|$ngx/log/|" \
    -e "s|/run/nginx.pid|$ngx/nginx.pid|" \
    -e "s|access_log off;|log_format sizes '\$uri \$request_length'; access_log $ngx/log/sizes.log sizes;|" \
    "$source_dir/doc/nginx-nchan.conf" >"$ngx/nginx.conf"
[ "$(id -u)" = 0 ] || sed -i '/^user /d' "$ngx/nginx.conf"
grep -q "listen 127.0.0.1:$port;" "$ngx/nginx.conf" || e2e_fail "the configuration has no 'listen 80;'"
base=http://127.0.0.1:$port

# --serve first, publishing to an nginx that is not there yet.
XDG_STATE_HOME=$E2E_STATE_HOME "$1" --serve --listen 127.0.0.1:0 --publish "$base/timing-publish" \
    >"$ngx/serve.out" 2>"$ngx/serve.err" &
serve_pid=$!
for _ in $(seq 50); do grep -q "cannot publish" "$ngx/serve.err" && break; sleep 0.1; done
grep -q "cannot publish to $base/timing-publish" "$ngx/serve.err" ||
    e2e_fail "no word of the endpoint being down: '$(cat "$ngx/serve.err")'"

"$nginx" -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/log/error.log" ||
    e2e_fail "nginx did not start: $(cat "$ngx/log/error.log")"
for _ in $(seq 50); do [ -s "$ngx/nginx.pid" ] && break; sleep 0.1; done

# http_status PATH: the status line of a GET through nginx.
http_status() {
    python3 - "$port" "$1" <<'PY'
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=5)
c.request("GET", sys.argv[2])
r = c.getresponse()
body = r.read()
print(r.status, len(body), body[:100000].decode(errors="replace").replace("\n", " "))
PY
}
page=$(http_status /timing/)
[[ $page == "200 "*page.js* ]] || e2e_fail "the page through nginx: '$page'"
[[ $(http_status /timing/page.js) == "200 "* ]] || e2e_fail "no page.js through nginx"

e2e_race_screen
e2e_keys F9
e2e_wait_for "5AlStrt"
# The first updates are caught up: the channel's newest is the session being timed.
live=""
for _ in $(seq 100); do
    live=$(http_status /timing/api/live)
    [[ $live == *'"state":"timing"'* ]] && break
    sleep 0.1
done
[[ $live == "200 "*'"state":"timing"'* ]] || e2e_fail "/timing/api/live through nginx: '$live'"
grep -q "publishing to $base/timing-publish again" "$ngx/serve.err" ||
    e2e_fail "no word of the endpoint being back: '$(cat "$ngx/serve.err")'"
[ "$(grep -c "cannot publish" "$ngx/serve.err")" = 1 ] || e2e_fail "the failure said more than once"

e2e_keys F5
e2e_wait_gone "AlStrt"
e2e_wait_timer 5 6

python3 "$here/sse_crowd.py" "$port" /timing/api/live/events "$subscribers" '"count":1' \
    "$ngx/pressed" 30 >"$ngx/crowd.out" 2>&1 &
crowd_pid=$!
for _ in $(seq 300); do grep -q '^ready' "$ngx/crowd.out" && break; sleep 0.1; done
[ "$(grep '^ready' "$ngx/crowd.out")" = "ready $subscribers" ] ||
    e2e_fail "the subscribers did not all connect: $(cat "$ngx/crowd.out")"
date +%s.%N >"$ngx/pressed"
e2e_keys F1
wait "$crowd_pid"
st=$?
crowd_pid=""
cat "$ngx/crowd.out"
[ "$st" = 0 ] || e2e_fail "the lap did not reach every subscriber"
e2e_wait_row_starts 5 "  1   0:0"
echo "nchan_e2e: the lap reached all $subscribers subscribers through nginx"

# What the laptop uploads: the session as it stands went to the state channel, and a lap
# is one small update, however long the session.
check_uploads() {
    grep -q '^/timing-publish/state ' "$ngx/log/sizes.log" || e2e_fail "no POST to the state channel"
    last=$(grep '^/timing-publish ' "$ngx/log/sizes.log" | tail -1 | cut -d' ' -f2)
    [ -n "$last" ] && [ "$last" -lt 2048 ] || e2e_fail "an update POST of $last bytes (at most 2 KB)"
    whole=$(grep '^/timing-publish/state ' "$ngx/log/sizes.log" | tail -1 | cut -d' ' -f2)
    echo "nchan_e2e: an update POST of $last bytes, the state of $whole bytes"
}

# The page itself through nginx, in a browser where there is one: the session as it stands
# from the channel, then the next lap as an event.
if [ -z "$(chromium_path)" ]; then
    echo "nchan_e2e: no Chromium (Debian's package chromium): the page is not tried in a browser"
    check_uploads
    exit 0
fi
# read_page TEXT: waits (up to 20 s) until the page shows TEXT.
read_page() {
    python3 "$here/devtools_read.py" "$ngx/browser" "$1" 20 >"$ngx/reader.out" 2>&1 &
    reader_pid=$!
    wait "$reader_pid" || e2e_fail "through nginx: $(cat "$ngx/reader.out")"
    reader_pid=""
}
chromium_open "$ngx/browser" "$base/timing/"
browser_pid=$chromium_pid
leader=$(e2e_row 5 | cut -c 6-12 | tr -d ' ')
read_page "$leader"
e2e_wait_timer 5 21
e2e_keys F2
e2e_wait_cell_matches 5 32 13 '^  1   0:[0-9]{2}\.[0-9] $'
driver=$(e2e_row 5 | cut -c 38-44 | tr -d ' ')
[ "$driver" != "$leader" ] || e2e_fail "the driver's lap reads as the leader's: $driver"
read_page "$driver"
echo "nchan_e2e: the page through nginx showed the leader's lap $leader and then the driver's $driver"
check_uploads
