# A stop of the own kart with the real keys in an 80x25 tmux pane: the team's rules set at menu
# key 4 for a 3-hour race (three drivers, 38-minute stints, 2-minute stops, 7 compulsory stops), a race started,
# F4 as the kart comes in (the short stop's warning ringing the terminal's bell), Cy's digit, F4
# as it goes out; the stint panel beside the banner follows. Then kill -9 while the kart is in the pits again: the next start brings the session
# back, and F7 shows the same stop in progress.
# Usage: bash stints_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
E2E_STATE_HOME=$(mktemp -d -t tvx-e2e-state.XXXXXX)
cleanup() { e2e_stop; rm -rf -- "$E2E_STATE_HOME"; }

e2e_start "$bin"
trap cleanup EXIT
e2e_units m
e2e_team_drivers 180 Ann Bob Cy
e2e_type "2"
e2e_wait_for "Longest stint in minutes"
e2e_type "38"
e2e_keys Enter
e2e_wait_for "Shortest stint in minutes"
e2e_type "99"
e2e_keys Enter
# Longer than the longest: asked again.
e2e_wait_for "no more than the longest stint"
e2e_type "10"
e2e_keys Enter
e2e_wait_for "Stint              longest 38:00, shortest 10:00"
e2e_team_stops 2 7

e2e_race_begun
e2e_race_round 1
e2e_wait_row_starts 1 "Ann       0:0"
e2e_wait_row_starts 2 "STOPS 0/7  FIT 20:"
e2e_wait_for "4PitIn"

# What the program writes to the terminal, to see the bell the short stop's warning rings.
_e2e_tmux pipe-pane -t "$E2E_TARGET" -o "cat >>'$E2E_STATE_HOME/raw'"
e2e_keys F4
e2e_wait_for "4PitOut"
e2e_wait_row_matches 1 "^PIT  0:0[0-9]/2:00 >Bob"
e2e_wait_row_matches 2 "PIT UNDER THE SHORTEST STOP\$"
for _ in $(seq 50); do grep -q $'\a' "$E2E_STATE_HOME/raw" 2>/dev/null && break; sleep 0.1; done
grep -q $'\a' "$E2E_STATE_HOME/raw" || e2e_fail "the warning rang no bell on the terminal"
_e2e_tmux pipe-pane -t "$E2E_TARGET"
e2e_type "3"
e2e_wait_row_matches 1 "^PIT  0:0[0-9]/2:00 >Cy"
e2e_keys F4
e2e_wait_for "4PitIn"
e2e_wait_row_matches 1 "^Cy        0:0[0-9]/38:00"
e2e_wait_row_starts 2 "STOPS 1/7"

# In again, then lost.
e2e_keys F4
e2e_wait_for "4PitOut"
e2e_wait_row_matches 1 "^PIT  0:0[0-9]/2:00 >Ann"
e2e_signal KILL
[ "$(e2e_wait_exit)" = 137 ] || e2e_fail "the program was not killed"
e2e_stop

e2e_start "$bin"
trap cleanup EXIT
e2e_wait_for "Bring it back (Y/N)?"
e2e_type "y"
e2e_keys Enter
e2e_wait_for "PRESS KEY TO SELECT"
e2e_type "1"
e2e_wait_for "7Cont"
e2e_keys F7
e2e_wait_for "4PitOut"
e2e_wait_row_matches 1 "^PIT  [0-9]:[0-9]{2}/2:00 >Ann"
e2e_wait_row_starts 2 "STOPS 2/7"
e2e_keys F4
e2e_wait_row_matches 1 "^Ann "
e2e_wait_row_starts 2 "STOPS 2/7"
echo "PASS"
