# Corrections on the practice screen with real keys in an 80x25 tmux pane: a double press
# undone with F6, the lap count right again; then the older of the two laps chosen on the
# correction menu (F8, N, the kart, Up, Enter) and made not counting; the saved report without
# the extra lap and with the lap marked.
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

# Lap 1 chosen on the menu, on the label line, while row 24 keeps its figures.
e2e_keys F8
e2e_wait_row 25 "1-5 last mark to kart  S split lap  N counts/not  D drop mark  F fix ?  R redo"
e2e_wait_row_starts 24 "  ELAPSED TIME =  "
e2e_type "N"
e2e_wait_row 25 "Make a lap count or not of kart  1-5  Esc leave"
e2e_type "1"
e2e_wait_row_starts 25 "Kart 1 lap 2 0:0"
e2e_wait_row_matches 6 "^  2  $time"'x$'
e2e_keys Up
e2e_wait_row_starts 25 "Kart 1 lap 1 0:0"
e2e_wait_row_matches 5 "^  1  $time"'x$'
e2e_wait_row_matches 6 "^  2  $time"' ?$'
e2e_keys Enter
e2e_wait_row 25 "1       2       3       4       5       6Undo   7       8Fix    9       10Quit"
e2e_wait_row_matches 5 "^  1  $time"'x$'

e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
file=$(e2e_save practice.txt)
e2e_read_report "$file"
e2e_match_line 5 "^  1  ${time}x"
e2e_match_line 6 "^  2  $time "
e2e_match_line 7 '^  \* estimated lap    x lap not counting$'
grep -q '^  Total track time =  0:0[0-9]       Completed laps =  2 $' <<<"$E2E_REPORT" ||
    e2e_fail "the laps are not 2: $E2E_REPORT"

e2e_quit
echo "corrections practice e2e: passed"
