# The real program in an 80x25 tmux pane: a short race with real function keys (F9, F5, three
# rounds of F1 F2 F3, F10), then key 8 saves it, first to a name that cannot be written; the
# report must have CR LF line ends and three laps for every kart. Escape and y end the program
# with status 0.
# Usage: bash race_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
e2e_start "$1"


e2e_wait_for "FOR METRIC OR 'i' FOR ENGLISH"
e2e_type "i"
e2e_keys Enter
e2e_wait_for "PRESS KEY TO SELECT"

# The race screen before the green flag.
e2e_type "1"
e2e_wait_row 4 " LAP  LEADER         SPLIT      LAP  DRIVER        SPLIT        LAP PURSUIT"
e2e_wait_for "9Initiz 10Quit"
e2e_wait_row 24 "  ELAPSED TIME =          TIME REMAINING =          LAPS REMAINING ="

e2e_keys F9
e2e_wait_for "1>Lead  2Racer  3Follow 4       5AlStrt"
e2e_keys F5
e2e_wait_gone "AlStrt"
# The running timers count on row 5, the status line after the first second.
e2e_wait_row_matches 5 '^      0:0[1-9]\.0'
e2e_wait_row_matches 24 'TIME REMAINING = 4[0-4]:[0-5][0-9]'

# Three rounds of F1, F2, F3. Each press waits for the screen: the leader's lap timer, then the
# split timer to the kart behind, must show a second, so every lap and split lasts more than
# the second below which no split is closed; and each entry must show before the next press.
for lap in 1 2 3; do e2e_race_round "$lap"; done

e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
e2e_wait_row 25 ""

# A save that fails names the reason and waits for a key, however long the name.
long="missing/$(printf 'f%.0s' {1..90})/race.txt"
e2e_type "8"
e2e_wait_row 10 "  TYPE IN THE COMPLETE FILE NAME, 'name.suf'?"
e2e_type "$long"
e2e_keys Enter
e2e_wait_for "  the folder does not exist. Press any key."
e2e_wait_row_matches 12 '^  Not saved: missing/f+\.\.\.f+/race\.txt:$'
e2e_keys x
e2e_wait_gone "Not saved"
e2e_wait_for "PRESS KEY TO SELECT"

report=$(e2e_save race.txt)
[ -f "$(e2e_dir)/TORVANEX.OT1" ] && [ ! -s "$(e2e_dir)/TORVANEX.OT1" ] || e2e_fail "no empty scratch file"
e2e_check_crlf "$report"
rows=$(tr -d '\r' <"$report" | grep -cE '^  [1-9]  [ 0-9][0-9]:[0-9]{2}\.[0-9] ')
[ "$rows" = 3 ] || e2e_fail "the report has $rows table rows, not 3"
laps=$(tr -d '\r' <"$report" | grep -c 'Completed laps =  3 $')
[ "$laps" = 3 ] || e2e_fail "$laps drivers with 3 completed laps, not 3"

e2e_quit
echo "PASS"
