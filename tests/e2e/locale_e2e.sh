# The real program in an 80x25 tmux pane, once under a decimal-comma locale (de_DE.UTF-8, built
# into a temporary folder) and once under C: the same short race with a track length of 0.8
# miles and a session of 12.5 minutes, on a clock held still by libfaketime and moved on only
# by the script. The two race screens and the two reports must be equal byte for byte.
#
# The clock: libfaketime reads the time from a file on every call (FAKETIME_NO_CACHE=1) and
# fakes the monotonic and boot-time clocks as well as the wall clock, so the program's session
# clock follows the file. An absolute time without "@" holds the clock still at that time;
# with "@" it would run on in real time from each change of the file. The library reads the
# fraction of a second with the program's own locale, so under de_DE a time of 10:00:01.50
# reads as 10:00:01: the script moves the clock in whole seconds only.
# Usage: bash locale_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
[ -x "$1" ] || { echo "FAIL: no program at '$1'" >&2; exit 1; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

WORK=$(mktemp -d -t tvx-locale.XXXXXX)
cleanup() { e2e_stop; rm -rf -- "$WORK"; }
trap cleanup EXIT

e2e_held_clock "$WORK"
localedef -i de_DE -f UTF-8 "$WORK/de_DE.UTF-8" >/dev/null 2>&1 ||
    e2e_skip "localedef cannot build de_DE.UTF-8 (Debian's package locales)"
set_clock() { e2e_set_clock "$1"; }

# at HH:MM:SS: moves the clock to that time (the race starts at 10:00:00) and waits for
# row 24 to show the elapsed time.
at() {
    set_clock "$1"
    e2e_wait_row_matches 24 "^  ELAPSED TIME = +$((10#${1:3:2})):${1:6:2} "
}

# run_race LOCALE: one race under LOCALE; leaves the screen in $WORK/screen.LOCALE and the
# report in $WORK/race.LOCALE.
run_race() {
    local locale=$1
    set_clock "10:00:00"
    e2e_start "${E2E_CLOCKED[@]}" LOCPATH="$WORK" LANG="$locale" LC_ALL="$locale" "$program"
    trap cleanup EXIT  # e2e_start set its own

    e2e_wait_for "FOR METRIC OR 'i' FOR ENGLISH"
    e2e_type "i"
    e2e_keys Enter
    e2e_wait_for "PRESS KEY TO SELECT"

    # A comma is never a decimal point; 0.8 is eight tenths in every locale.
    e2e_type "7"
    e2e_wait_row 10 "   Enter track length in miles?"
    e2e_type "0,8"
    e2e_keys Enter
    e2e_wait_for "Redo from start"
    e2e_type "0.8"
    e2e_wait_for "Enter track length in miles? 0.8"
    e2e_keys Enter
    e2e_wait_gone "Enter track length"
    e2e_wait_for "PRESS KEY TO SELECT"

    e2e_type "6"
    e2e_wait_row 10 "   Enter race duration in minutes?"
    e2e_type "12.5"
    e2e_keys Enter
    e2e_wait_gone "Enter race duration"
    e2e_wait_for "PRESS KEY TO SELECT"

    e2e_type "1"
    e2e_wait_row 4 " LAP  LEADER         SPLIT      LAP  DRIVER        SPLIT        LAP PURSUIT"
    e2e_wait_for "9Initiz 10Quit"
    e2e_keys F9
    e2e_wait_for "5AlStrt"
    e2e_keys F5
    e2e_wait_gone "AlStrt"
    at "10:00:02"
    e2e_wait_for "TIME REMAINING = 12:28"

    # Three rounds; the leader's three laps take 512 s, an average of exactly 16.875 mph.
    local leader=("10:02:50" "10:05:41" "10:08:32") leaderLap=("2:50" "2:51" "2:51")
    local racer=("10:02:53" "10:05:47" "10:08:38") racerLap=("2:53" "2:54" "2:51")
    local pursuer=("10:02:57" "10:05:55" "10:08:50") pursuerLap=("2:57" "2:58" "2:55")
    local n row
    for n in 0 1 2; do
        row=$((5 + n))
        at "${leader[n]}"
        e2e_keys F1
        e2e_wait_row_matches $row "^  $((n + 1))   ${leaderLap[n]}\.0( |$)"
        at "${racer[n]}"
        e2e_keys F2
        e2e_wait_row_matches $row "^.{31}  $((n + 1))   ${racerLap[n]}\.0( |$)"
        at "${pursuer[n]}"
        e2e_keys F3
        e2e_wait_row_matches $row "^.{63}  $((n + 1))   ${pursuerLap[n]}\.0( |$)"
    done
    at "10:09:00"
    e2e_wait_row_matches 24 "TIME REMAINING =  3:30 +LAPS REMAINING = +2$"
    e2e_screen >"$WORK/screen.$locale"

    e2e_keys F10
    e2e_wait_for "PRESS KEY TO SELECT"
    local report
    report=$(e2e_save race.txt)
    cp "$report" "$WORK/race.$locale" || e2e_fail "cannot keep the report"
    e2e_quit
    e2e_stop
}

run_race de_DE.UTF-8
run_race C

cmp "$WORK/screen.de_DE.UTF-8" "$WORK/screen.C" >/dev/null ||
    { diff "$WORK/screen.C" "$WORK/screen.de_DE.UTF-8" >&2; e2e_fail "the race screens differ"; }
cmp "$WORK/race.de_DE.UTF-8" "$WORK/race.C" ||
    { diff "$WORK/race.C" "$WORK/race.de_DE.UTF-8" >&2; e2e_fail "the reports differ"; }
# The figures the locale could have bent: speeds from 0.8 miles, halves rounded up.
report=$(tr -d '\r' <"$WORK/race.C")
for line in "      Fast laptime =  2:50.0     Fast lap speed =  16.94 mph" \
            "   Average laptime =  2:50.6  Average lap speed =  16.88 mph" \
            "      Slow laptime =  2:54.0     Slow lap speed =  16.55 mph" \
            "   Average laptime =  2:56.6  Average lap speed =  16.30 mph"; do
    grep -qxF -- "$line" <<<"$report" || e2e_fail "the report has no line '$line'"
done
echo "PASS"
