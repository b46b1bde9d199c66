# The live page in a real browser: headless Chromium holds the page of a running --serve
# open while the timing program in tmux times a race; the page is read through the DevTools
# protocol until the leader's first lap shows, with the lap time the operator's screen shows,
# and the time from the press to the page is printed; then two practice karts of one name show
# as two karts, each with its lap. Skipped (status 77) without Chromium.
# Everything listens on and connects to 127.0.0.1 only; every wait is bounded.
# Usage: bash browser_e2e.sh path/to/torvanex
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../e2e/lib.sh"
source "$here/chromium.sh"
[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }

chromium_or_skip

live=$(mktemp -d -t tvx-live.XXXXXX)
export E2E_STATE_HOME=$live/state
serve_pid="" browser_pid="" reader_pid=""
finish() {
    local p
    for p in $reader_pid $browser_pid $serve_pid; do kill "$p" 2>/dev/null; done
    for p in $reader_pid $browser_pid $serve_pid; do wait "$p" 2>/dev/null; done
    e2e_stop
    rm -rf -- "$live"
}
e2e_start "$1"
trap finish EXIT

# read_page TEXT [SECONDS [EXPRESSION]]: run the DevTools reader in the background until TEXT
# shows (in the page's text, or in what EXPRESSION gives); its output goes to $live/reader.out.
read_page() {
    python3 "$here/devtools_read.py" "$live/browser" "$1" "${2:-20}" ${3:+"$3"} >"$live/reader.out" 2>&1 &
    reader_pid=$!
    local tries=200
    until grep -q '^ready' "$live/reader.out" 2>/dev/null; do
        kill -0 "$reader_pid" 2>/dev/null || e2e_fail "DevTools reader: $(cat "$live/reader.out")"
        (( tries-- > 0 )) || e2e_fail "the DevTools reader did not connect"
        sleep 0.05
    done
}
# page_shown: waits for the reader and sets shown to the time the text showed; fails with what
# the page read when it never did.
page_shown() {
    wait "$reader_pid"
    local st=$?
    reader_pid=""
    [ "$st" = 0 ] || e2e_fail "$(cat "$live/reader.out")"
    shown=$(sed -n 2p "$live/reader.out")
}

XDG_STATE_HOME=$E2E_STATE_HOME "$1" --serve --listen 127.0.0.1:0 >"$live/serve.out" 2>"$live/serve.err" &
serve_pid=$!
for _ in $(seq 300); do [ -s "$live/serve.out" ] && break; sleep 0.1; done
url=$(head -n 1 "$live/serve.out")
[[ $url =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || e2e_fail "--serve printed '$url': $(cat "$live/serve.err")"

chromium_open "$live/browser" "$url"
browser_pid=$chromium_pid

# Before any session the status box is hidden (its display gives way to the hidden attribute).
status='"status box " + getComputedStyle(document.getElementById("status")).display'
read_page "status box none" 20 "$status"
page_shown

e2e_race_screen
e2e_keys F9
# The session's journal is made at the green flag: the page follows it.
read_page "Being timed now"
page_shown
e2e_keys F5
e2e_wait_gone "AlStrt"
e2e_wait_timer 5 6

read_page $'LAPS\n1'
start=$(date +%s.%N)
e2e_keys F1
page_shown
e2e_wait_row_starts 5 "  1   0:0"
ms=$(awk -v a="$start" -v b="$shown" 'BEGIN { printf "%d", (b - a) * 1000 }')
echo "press in tmux to the lap in the page: $ms ms"
(( ms < 2000 )) || e2e_fail "the lap took $ms ms to show"

# The lap time the page shows is the one on the operator's screen.
lap=$(e2e_row 5 | cut -c 6-12 | tr -d ' ')
[[ $lap =~ ^[0-9]+:[0-9]{2}\.[0-9]$ ]] || e2e_fail "no lap time on row 5: '$(e2e_row 5)'"
read_page "$lap" 5
page_shown
echo "browser_e2e: the page showed lap 1 of the leader, $lap"

# Two practice karts of one name stay two karts on the page, each card with its own lap.
e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
e2e_type "2"
e2e_wait_row 22 "  (9)  CONTINUE"
e2e_type "1"
e2e_wait_row 10 "  Car One Identifier =?"
e2e_type "Ann"
e2e_keys Enter
e2e_wait_row 4 "    Car One  Ann"
e2e_type "2"
e2e_wait_row 10 "  Car Two Identifier =?"
e2e_type "Ann"
e2e_keys Enter
e2e_wait_row 5 "    Car Two  Ann"
e2e_type "9"
e2e_wait_for "9Initiz 10Quit"
e2e_keys F9
e2e_wait_for "8Fix"
e2e_keys F1
e2e_keys F2
e2e_wait_timer 5 6
e2e_keys F1
e2e_wait_row_starts 5 "  1  "
e2e_wait_timer 5 21
e2e_keys F2
e2e_wait_cell_matches 5 16 5 '^  1  $'
read_page $'2 Ann\n0:0' 10
page_shown
read_page $'1 Ann\n0:0' 5
page_shown
echo "browser_e2e: two karts named Ann, each with its own lap"

# 200 presses and 10 corrections: the session the page built from the changes alone is the one
# a fresh load gives, and the page never had to load it whole again.
for round in $(seq 40); do
    e2e_keys F1 F2 F1 F2 F1
    if (( round % 4 == 0 )); then
        case $(( round / 4 % 5 )) in
            0) e2e_keys F6 ;;
            1) e2e_keys F8; e2e_type "N"; e2e_type "1" ;;
            2) e2e_keys F8; e2e_type "S"; e2e_type "2" ;;
            3) e2e_keys F8; e2e_type "2" ;;
            4) e2e_keys F8; e2e_type "R" ;;
        esac
    fi
done
# The last change an undo, whose update carries no lap.
e2e_keys F2 F6
e2e_wait_for "8Fix"
same='(async () => {
  const canon = (v) => Array.isArray(v) ? v.map(canon)
    : v && typeof v === "object" ? Object.keys(v).sort().reduce((o, k) => (o[k] = canon(v[k]), o), {})
    : v;
  const fresh = await (await fetch("api/live", { cache: "no-store" })).json();
  const same = JSON.stringify(canon(shown)) === JSON.stringify(canon(fresh.session));
  const laps = shown.karts.map((k) => k.count).join("+");
  return (same && shownEvent === fresh.event ? "same" : "differs") + " laps " + laps +
         ", loaded whole " + wholeLoads + " time(s)";
})()'
read_page "same laps" 20 "$same"
page_shown
read_page "loaded whole 1 time(s)" 2 "$same"
page_shown
echo "browser_e2e: after 200 presses and 10 corrections the page holds what a fresh load gives"
