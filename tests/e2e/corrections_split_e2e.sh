# Corrections on the split screen with real keys in an 80x25 tmux pane: a double press undone
# with F6 (its interval and lap lines gone), and the saved report right.
# Usage: bash corrections_split_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
e2e_start "$1"

time='0:0[1-9]\.[0-9]'

e2e_units m
e2e_type "3"
e2e_wait_row 22 "  (9)  CONTINUE"
e2e_type "6"
e2e_wait_row 11 "  Number of intervals =?"
e2e_type "2"
e2e_keys Enter
e2e_wait_row 8 "  Intervals   2"
e2e_type "9"
e2e_wait_row_matches 25 '^1       2       3       4       5       6Undo   7       8Fix    9       10Quit'

# Kart 1: its first mark and one interval; then a double press that closes the lap at once.
e2e_keys F1
e2e_wait_timer 5 10
e2e_keys F1
e2e_wait_row_matches 5 "^  1   1   $time\$"
e2e_keys F1
e2e_wait_row_matches 7 '^  1       0:0[0-9]\.[0-9]'
e2e_keys F6
e2e_wait_row_matches 7 '^ *$'
e2e_wait_timer 6 10
e2e_keys F1
e2e_wait_row_matches 6 "^  1   2   $time\$"
e2e_wait_row_matches 7 "^  1       $time\$"

e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
file=$(e2e_save split.txt)
e2e_read_report "$file"
e2e_match_line 6 "^  1   1   $time "
e2e_match_line 7 "^  1   2   $time "
e2e_match_line 8 "^  1       $time "
e2e_match_line 9 '^$'
e2e_match_line 10 '^Remaining analysis unavailable yet.  Stay tuned.$'

e2e_quit
echo "corrections split e2e: passed"
