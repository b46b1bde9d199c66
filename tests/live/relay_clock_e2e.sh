# The live page joining late through a relay (as viewers of the published feed do through
# nginx): its clock is the copied session's reading aged by the copy's Last-Modified, and an
# update kept since, replayed with the older reading it was made at, does not set it back.
# A laptop's own /api/live of a kept race is served by relay_stub.py as being timed, 10:00
# after the green flag when copied 20 s ago; the update kept was made 15 s ago (10:05).
# Skipped (status 77) without Chromium or python3. Listens on 127.0.0.1 only; every wait is
# bounded.
# Usage: bash relay_clock_e2e.sh path/to/torvanex FIXTURES_DIR
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/chromium.sh"
[ $# -eq 2 ] || { echo "usage: $0 path/to/torvanex FIXTURES_DIR" >&2; exit 2; }
chromium_or_skip

work=$(mktemp -d -t tvx-relay.XXXXXX)
serve_pid="" relay_pid="" browser_pid=""
finish() {
    local p
    for p in $browser_pid $relay_pid $serve_pid; do kill "$p" 2>/dev/null; done
    for p in $browser_pid $relay_pid $serve_pid; do wait "$p" 2>/dev/null; done
    rm -rf -- "$work"
}
trap finish EXIT
fail() { echo "FAIL: $1" >&2; exit 1; }

# The laptop's answer for a kept race, taken from --serve.
mkdir -p -m 700 "$work/state/torvanex"
cp "$2/journal/race.tvj" "$work/state/torvanex/2026-12-23_13-53-30.tvj"
XDG_STATE_HOME=$work/state "$1" --serve --listen 127.0.0.1:0 >"$work/serve.out" 2>"$work/serve.err" &
serve_pid=$!
for _ in $(seq 300); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
url=$(head -n 1 "$work/serve.out")
[[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/$ ]] || fail "--serve printed '$url': $(cat "$work/serve.err")"
python3 - "${BASH_REMATCH[1]}" >"$work/live.json" <<'PY' || fail "no /api/live from --serve"
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
c.request("GET", "/api/live")
r = c.getresponse()
sys.stdout.write(r.read().decode())
sys.exit(0 if r.status == 200 else 1)
PY
kill "$serve_pid"
wait "$serve_pid" 2>/dev/null
serve_pid=""

python3 "$here/relay_stub.py" "$here/../../src/live/page" "$work/live.json" >"$work/relay.out" 2>"$work/relay.err" &
relay_pid=$!
for _ in $(seq 300); do [ -s "$work/relay.out" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/relay.out")
[ -n "$port" ] || fail "the relay did not start: $(cat "$work/relay.err")"

chromium_open "$work/browser" "http://127.0.0.1:$port/"
browser_pid=$chromium_pid
page() { python3 "$here/devtools_page.py" "$work/browser" "$@"; }
# Until the kept update (event 2) is applied.
page samples 20 "shownEvent + ' ' + document.getElementById('elapsed').textContent" "2 " \
    >"$work/samples.out" || fail "the update was not applied: $(cat "$work/samples.out")"
elapsed=$(page eval "document.getElementById('elapsed').textContent")
echo "relay_clock_e2e: elapsed $elapsed after the kept update (samples: $(tr '\n' ' ' <"$work/samples.out"))"
[[ $elapsed =~ ^10:([0-9]{2})$ ]] || fail "the page's elapsed time reads '$elapsed'"
seconds=$((10#${BASH_REMATCH[1]}))
# 20 s old when loaded, plus the moments the test took; 10:05 would be the kept update's.
((seconds >= 19 && seconds <= 45)) || fail "the page's clock reads 10:${BASH_REMATCH[1]}, not the copy's aged reading"
echo "relay_clock_e2e: the clock is the copy's reading aged by its Last-Modified"
