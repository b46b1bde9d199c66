# Corrections on the practice screen with real keys in an 80x25 tmux pane: a double press
# undone with F6, the lap count right again, and the saved report without the extra lap.
# Usage: bash corrections_practice_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
e2e_start "$1"

time=' 0:0[1-9]\.[0-9]'  # a lap of a few seconds

e2e_units i
e2e_type "2"
e2e_wait_row 22 "  (9)  CONTINUE"
e2e_type "9"
e2e_wait_row 25 "1       2       3       4       5       6       7       8       9Initiz 10Quit"
e2e_keys F9
e2e_wait_row 25 "1       2       3       4       5       6Undo   7       8Fix    9       10Quit"

# Two laps of kart 1, the second pressed twice.
e2e_keys F1
e2e_wait_timer 5 6
e2e_keys F1
e2e_wait_row_matches 5 "^  1  $time"
e2e_wait_timer 6 6
e2e_keys F1
e2e_wait_row_matches 6 "^  2  $time"
e2e_keys F1
e2e_wait_row_matches 7 '^  3   0:0[0-9]\.[0-9]'
# Undo: the extra lap is gone and the running timer is back on row 7.
e2e_keys F6
e2e_wait_row_matches 7 '^      0:0[0-9]\.0 *$'
e2e_wait_row_matches 6 "^  2  $time"

e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
file=$(e2e_save practice.txt)
e2e_read_report "$file"
e2e_match_line 5 "^  1  $time "
e2e_match_line 6 "^  2  $time "
e2e_match_line 7 '^$'
e2e_match_line 9 '^  Total track time =  0:0[0-9]       Completed laps =  2 $'
grep -q 'estimated' <<<"$E2E_REPORT" && e2e_fail "a legend in a report without marks"

e2e_quit
echo "corrections practice e2e: passed"
