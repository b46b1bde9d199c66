# The pit-wall page on a phone: headless Chromium at 390x844 holds the page of a running --serve
# open while the real program in tmux times a race with the team's rules (three drivers, 6-minute
# stints, 2-minute stops, 7 compulsory stops, 3 hours), on a clock libfaketime holds still and
# the script moves. The own kart's card comes first with its stint figures; the stint limit's
# warning comes up on the page by the page's own running clock, at the reading the race screen
# gives it (one minute into the stint), with the stint clock reading 1:00 as it comes; a stop
# marked with F4 shows the driver in the pits and the short stop's warning; the theme switch is
# kept across a reload; after the chequered flag the stint clock and the driver's total stand.
# With TVX_SCREENSHOTS=FOLDER it leaves the page's pictures at 390x844
# and 1280x800 there. Skipped (status 77) without Chromium, python3 or faketime.
# Everything listens on and connects to 127.0.0.1 only; every wait is bounded.
# Usage: bash own_kart_e2e.sh path/to/torvanex
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../e2e/lib.sh"
source "$here/chromium.sh"
[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

chromium_or_skip
command -v faketime >/dev/null 2>&1 || { echo "SKIP: faketime is not installed"; exit 77; }

live=$(mktemp -d -t tvx-pitwall.XXXXXX)
export E2E_STATE_HOME=$live/state
serve_pid="" browser_pid=""
finish() {
    local p
    for p in $browser_pid $serve_pid; do kill "$p" 2>/dev/null; done
    for p in $browser_pid $serve_pid; do wait "$p" 2>/dev/null; done
    e2e_stop
    rm -rf -- "$live"
}

e2e_held_clock "$live"
e2e_set_clock "10:00:00"
clocked=("${E2E_CLOCKED[@]}" LANG=C.UTF-8 LC_ALL=C.UTF-8)
e2e_start "${clocked[@]}" "$program"
trap finish EXIT

# The server on the same clock; its own waits on the real monotonic clock.
"${clocked[@]}" FAKETIME_DONT_FAKE_MONOTONIC=1 XDG_STATE_HOME="$E2E_STATE_HOME" \
    "$program" --serve --listen 127.0.0.1:0 >"$live/serve.out" 2>"$live/serve.err" &
serve_pid=$!
for _ in $(seq 300); do [ -s "$live/serve.out" ] && break; sleep 0.1; done
url=$(head -n 1 "$live/serve.out")
[[ $url =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || e2e_fail "--serve printed '$url': $(cat "$live/serve.err")"

chromium_open "$live/browser" "$url"
browser_pid=$chromium_pid

# Every read of the page at a phone's size.
page() { TVX_PAGE_SIZE=390x844 python3 "$here/devtools_page.py" "$live/browser" "$@"; }
# page_until SECONDS EXPRESSION TEXT: until the value of EXPRESSION holds TEXT; its values kept.
page_until() {
    page samples "$@" >"$live/samples" 2>&1 ||
        e2e_fail "the page never read '$3'; it read: $(tail -n 3 "$live/samples")"
}
own_card='(document.querySelector("#karts .kart") || {innerText: "no card"}).innerText'

# The team's rules at menu key 4, and a race of 180 minutes.
e2e_units m
e2e_team_drivers 180 Ann Bob Cy
e2e_type "2"
e2e_wait_for "Longest stint in minutes"
e2e_type "6"
e2e_keys Enter
e2e_wait_for "Shortest stint in minutes"
e2e_type "0"
e2e_keys Enter
e2e_wait_for "6:00, shortest none"
e2e_team_stops 2 7

# The green flag at 10:00:00, the lap timers at 10:00:01.
e2e_type "1"
e2e_wait_for "9Initiz 10Quit"
e2e_keys F9
e2e_wait_for "5AlStrt"
e2e_set_clock "10:00:01"
e2e_keys F5
e2e_wait_gone "AlStrt"

# The own kart first, with its stint figures: the stint limit (10:06:00) is the next stop due.
page_until 20 "$own_card" "10:06:00"
card=$(cat "$live/samples")
for want in "Driver (own)" "DRIVER IN" "Ann" "STINT 1 / 6:00" "0 / 7" "NEXT STOP BY"; do
    grep -qF -- "$want" <<<"$card" || e2e_fail "the own kart's card lacks '$want': $card"
done
first=$(page eval 'document.querySelector("#karts .kart").dataset.kart + " " + innerWidth')
[ "$first" = "2 390" ] || e2e_fail "the first card and the width are '$first'"
echo "own_kart_e2e: the own kart first at 390 wide, its stint figures shown"

# The phone's vibration, stubbed to see that a new warning asks for it.
page eval 'navigator.vibrate = (p) => { window.vibrated = p; return true; }; "stubbed"' >/dev/null
# A lap of each kart, the last at 10:00:56.87; then nothing. The page's clock runs on by itself
# and the stint limit's warning comes at 10:01:00, one minute into the stint, as on the screen.
e2e_set_clock "10:00:55.00"
e2e_keys F1
e2e_wait_row_starts 5 "  1   0:54.0"
e2e_set_clock "10:00:55.53"
e2e_keys F2
e2e_wait_cell_matches 5 32 13 '^  1   0:54\.5 $'
e2e_set_clock "10:00:56.87"
e2e_keys F3
e2e_wait_cell_matches 5 64 13 '^  1   0:55\.8 $'
warning_and_clock='(() => { const b = document.getElementById("warning");
  const s = document.querySelector(".kart.own .stint-clock .figure");
  return (b.hidden ? "-" : b.innerText.replace(/\n/g, " | ")) + " @ " + (s ? s.textContent : "?"); })()'
page_until 90 "$warning_and_clock" "STINT LIMIT IN"
came=$(tail -n 1 "$live/samples")
[ "$came" = "STINT LIMIT IN 5:00 @ 1:00" ] || e2e_fail "the warning came as '$came'"
before=$(head -n -1 "$live/samples")
[ -n "$before" ] || e2e_fail "the warning was there before the stint reached its minute"
if grep -qv '^- @ 0:[0-5][0-9]$' <<<"$before"; then
    e2e_fail "before the warning the page read: $before"
fi
# It counts down with the page's clock: the time left and the stint clock make the 6:00.
sleep 2
later=$(page eval "$warning_and_clock")
[[ $later =~ ^STINT\ LIMIT\ IN\ 4:([0-9]{2})\ @\ 1:([0-9]{2})$ ]] &&
    ((10#${BASH_REMATCH[1]} + 10#${BASH_REMATCH[2]} == 60)) ||
    e2e_fail "two seconds on the warning read '$later'"
vibrated=$(page eval 'JSON.stringify(window.vibrated || null)')
[ "$vibrated" = "[400,150,400]" ] || e2e_fail "the warning asked the phone to vibrate '$vibrated'"
echo "own_kart_e2e: the stint limit's warning came at 1:00 into the stint, the phone vibrated"
# Over an hour, h:mm:ss: the time remaining of the 3-hour race.
remaining=$(page eval 'document.getElementById("remaining").textContent')
[[ $remaining =~ ^2:5[89]:[0-9]{2}$ ]] || e2e_fail "the time remaining reads '$remaining'"
# A laptop's window: the own kart on the left, the other karts beside it on the right.
beside=$(TVX_PAGE_SIZE=1280x800 python3 "$here/devtools_page.py" "$live/browser" eval '(() => {
  const [own, ...others] = document.querySelectorAll("#karts .kart");
  const o = own.getBoundingClientRect(), k = others[0].getBoundingClientRect();
  return (o.right <= k.left && k.top < o.bottom) + " " + others.length; })()')
[ "$beside" = "true 2" ] || e2e_fail "at 1280x800 the cards stand '$beside'"
card=$(page eval "$own_card")
for want in "0:54.5" "NEW BEST" "LAP 2 RUNNING" "GAP TO THE LEADER" "+0.53" "PURSUER BEHIND" "+1.34"; do
    grep -qF -- "$want" <<<"$card" || e2e_fail "the own kart's card lacks '$want': $card"
done

if [ -n "${TVX_SCREENSHOTS:-}" ]; then
    mkdir -p "$TVX_SCREENSHOTS"
    page screenshot 390 844 "$TVX_SCREENSHOTS/own_kart_390x844.png"
    page screenshot 1280 800 "$TVX_SCREENSHOTS/own_kart_1280x800.png"
fi

# In the pits at 10:01:10 with F4: the driver in the pits and the short stop's warning, and
# the stop's stints and totals by the stream's update, the page not loaded again.
loads=$(page eval 'wholeLoads')
e2e_set_clock "10:01:10"
e2e_keys F4
e2e_wait_for "4PitOut"
page_until 20 "$warning_and_clock" "PIT UNDER THE SHORTEST STOP"
card=$(page eval "$own_card")
for want in "IN THE PITS" "Ann → Bob" "PIT / 2:00"; do
    grep -qF -- "$want" <<<"$card" || e2e_fail "the own kart's card in the pits lacks '$want': $card"
done
ann=$(page eval 'document.querySelector(".kart.own table.drivers tr:nth-child(2)").innerText')
[ "$(tr '\t' ' ' <<<"$ann")" = "Ann 1:10  1" ] ||
    e2e_fail "after the stop Ann's total reads '$ann'"
[ "$(page eval 'wholeLoads')" = "$loads" ] || e2e_fail "the stop was shown by loading the page again"
echo "own_kart_e2e: a stop shows the driver in the pits, the short stop's warning and the totals"

# The theme switched (the dark one, or black on white for sunlight), kept across a reload.
was=$(page eval 'document.documentElement.dataset.theme')
case $was in dark) want=light ;; light) want=dark ;; *) e2e_fail "the page's theme is '$was'" ;; esac
theme=$(page eval 'document.getElementById("theme").click(); document.documentElement.dataset.theme')
[ "$theme" = "$want" ] || e2e_fail "the switch gave the theme '$theme' after '$was'"
page eval 'location.reload()' >/dev/null
page_until 20 'document.readyState + " " + document.documentElement.dataset.theme' "complete $want"
echo "own_kart_e2e: the theme switched from $was to $want and kept"
[ -n "${TVX_SCREENSHOTS:-}" ] && page screenshot 390 844 "$TVX_SCREENSHOTS/own_kart_pits_$want.png"

# Bob out at 10:03:30; the time is up at 13:00:00, the leader takes the flag at 13:00:20 and the
# own kart at 13:00:30. From then on the page's stint clock and Bob's total stand at 2:57:00
# while its own clock runs on, and no warning shows.
e2e_set_clock "10:03:30"
e2e_keys F4
e2e_wait_for "4PitIn"
e2e_set_clock "13:00:20"
e2e_keys F1
e2e_set_clock "13:00:30"
e2e_keys F2
e2e_wait_for "CHEQUERED FLAG 13:00:30"
page_until 20 "$own_card" "CHEQUERED FLAG"
stood='(() => { const s = document.querySelector(".kart.own .stint-clock .figure").textContent;
  const bob = document.querySelector(".kart.own table.drivers tr:nth-child(3)").innerText;
  return s + " | " + bob.replace(/\t/g, " ") + " | " + (document.getElementById("warning").hidden ? "-" : "warning"); })()'
first=$(page eval "$stood")
sleep 2.5
second=$(page eval "$stood")
[ "$first" = "2:57:00 | Bob 2:57:00  1 | -" ] || e2e_fail "after the flag the page read '$first'"
[ "$second" = "$first" ] || e2e_fail "after the flag the page ran on: '$first', then '$second'"
echo "own_kart_e2e: after the chequered flag the stint and the driver's total stand at 2:57:00"
echo "PASS"
