# Corrections on the race screen with real keys in an 80x25 tmux pane: the label line marks
# the key due, a double press of the racer undone with F6, and the saved report right.
# Usage: bash corrections_race_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
e2e_start "$1"

lap=' 0:0[1-9]\.[0-9]'

e2e_units i
e2e_type "1"
e2e_keys F9
e2e_wait_row 25 "1>Lead  2Racer  3Follow 4       5AlStrt 6Undo   7       8Fix    9       10Quit"
e2e_keys F5
e2e_race_round 1
e2e_wait_row 25 "1>Lead  2Racer  3Follow 4       5       6Undo   7       8Fix    9       10Quit"

# Lap 2: the racer's key pressed twice, the second undone.
e2e_wait_timer 6 6
e2e_keys F1
e2e_wait_row_starts 6 "  2   0:0"
e2e_wait_timer 6 21
e2e_keys F2
e2e_wait_cell_matches 6 32 13 "^  2  $lap \$"
e2e_wait_row 25 "1Leader 2Racer  3>Foll  4       5       6Undo   7       8Fix    9       10Quit"
e2e_keys F2
# A lap of a moment among laps of seconds: marked suspect.
e2e_wait_cell_matches 7 32 13 '^  3   0:0[0-9]\.[0-9][ ?]$'
e2e_keys F6
# The extra lap is gone: the racer's running timer is back on row 7.
e2e_wait_cell_matches 7 32 13 '^      0:[0-9]{2}\.0 $'
e2e_wait_row 25 "1Leader 2Racer  3>Foll  4       5       6Undo   7       8Fix    9       10Quit"
e2e_wait_timer 6 53
e2e_keys F3
e2e_wait_cell_matches 6 64 13 "^  2  $lap \$"

e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
file=$(e2e_save race.txt)
e2e_read_report "$file"
entry="  2  $lap  "
split="     $lap  "
e2e_match_line 6 "^$entry$split$entry$split$entry\$"
e2e_match_line 7 '^$'
grep -A1 'Driver =  Driver' <<<"$E2E_REPORT" | grep -q 'Completed laps =  2 $' ||
    e2e_fail "the racer's laps are not 2: $E2E_REPORT"

e2e_quit
echo "corrections race e2e: passed"
