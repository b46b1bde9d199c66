# The live page turned away by a full event-stream cap comes back by itself: 500 streams from
# 16 addresses hold every place of a running --serve, headless Chromium opens the page (which
# loads, and is refused its stream: 503 with Retry-After), the streams are closed, and the page
# must follow the session again within the wait the server gave it. Skipped (status 77)
# without Chromium or python3. Everything listens on and connects to 127.0.0.x only; every
# wait is bounded.
# Usage: bash browser_retry_e2e.sh path/to/torvanex
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/chromium.sh"
[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
chromium_or_skip

work=$(mktemp -d -t tvx-retry.XXXXXX)
serve_pid="" browser_pid="" holder_pid="" reader_pid=""
finish() {
    local p
    for p in $reader_pid $holder_pid $browser_pid $serve_pid; do kill "$p" 2>/dev/null; done
    for p in $reader_pid $holder_pid $browser_pid $serve_pid; do wait "$p" 2>/dev/null; done
    rm -rf -- "$work"
}
trap finish EXIT
fail() { echo "FAIL: $1" >&2; exit 1; }

mkdir -m 700 "$work/state" "$work/state/torvanex"
XDG_STATE_HOME=$work/state "$1" --serve --listen 127.0.0.1:0 >"$work/serve.out" 2>"$work/serve.err" &
serve_pid=$!
for _ in $(seq 300); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
url=$(head -n 1 "$work/serve.out")
[[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/$ ]] || fail "--serve printed '$url': $(cat "$work/serve.err")"
port=${BASH_REMATCH[1]}

# Every place taken: 500 streams, 32 from each of 16 addresses but the last (20).
python3 "$here/sse_crowd.py" "$port" /api/live/events 500 'never sent' /dev/null 60 16 \
    >"$work/holder.out" 2>&1 &
holder_pid=$!
for _ in $(seq 200); do grep -q '^ready' "$work/holder.out" && break; sleep 0.05; done
[ "$(grep '^ready' "$work/holder.out")" = "ready 500" ] || fail "the streams: $(cat "$work/holder.out")"

chromium_open "$work/browser" "$url"
browser_pid=$chromium_pid

# read_page TEXT SECONDS: waits until the page shows TEXT; sets shown to when it did.
read_page() {
    python3 "$here/devtools_read.py" "$work/browser" "$1" "$2" >"$work/reader.out" 2>&1 &
    reader_pid=$!
    wait "$reader_pid"
    local st=$?
    reader_pid=""
    [ "$st" = 0 ] || fail "$(cat "$work/reader.out")"
    shown=$(sed -n 2p "$work/reader.out")
}
# Loaded, then refused its stream.
read_page "Reconnecting" 20
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null
holder_pid=""
freed=$(date +%s.%N)
# Back within the server's Retry-After (5 s) and the page's spread of a second, with room.
read_page "No session is kept yet." 12
ms=$(awk -v a="$freed" -v b="$shown" 'BEGIN { printf "%d", (b - a) * 1000 }')
echo "browser_retry_e2e: the page turned away came back $ms ms after the places were freed"
