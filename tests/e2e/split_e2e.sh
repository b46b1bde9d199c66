# The split format in an 80x25 tmux pane: set-up, marks of two karts (each once its interval
# timer shows a second), F10, the report saved from the menu and checked, then quitting.
# Usage: bash split_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
e2e_start "$1"

time='0:0[1-9]\.[0-9]'  # a recorded time of a few seconds


e2e_wait_for "ENTER 'm' FOR METRIC"
e2e_type "m"
e2e_keys Enter
e2e_wait_for "PRESS KEY TO SELECT"

# Set-up: three identifiers (the third cut on the timing screen) and 9 intervals asked for,
# stored as the largest allowed; then 2.
e2e_type "3"
e2e_wait_row 22 "  (9)  CONTINUE"
e2e_wait_row 8 "  Intervals   0"
e2e_type "1"
e2e_wait_row 10 "  Car One Identifier =?"
e2e_type "Alpha"
e2e_keys Enter
e2e_wait_row 4 "    Car One  Alpha"
e2e_type "2"
e2e_type "Bravo"
e2e_keys Enter
e2e_wait_row 5 "    Car Two  Bravo"
e2e_type "3"
e2e_type "Speedster99"
e2e_keys Enter
e2e_wait_row 6 "  Car Three  Speedster99"
e2e_type "6"
e2e_wait_row 10 "  Minimum = 2      Maximum = 9"
e2e_wait_row 11 "  Number of intervals =?"
e2e_type "15"
e2e_keys Enter
e2e_wait_row 8 "  Intervals   9"
e2e_type "6"
e2e_wait_row 11 "  Number of intervals =?"
e2e_type "2"
e2e_keys Enter
e2e_wait_row 8 "  Intervals   2"
e2e_type "9"

# The timing screen: headings, status line, labels; the session runs at once.
e2e_wait_row 4 " Lap Int Alpha$(e2e_blanks 13)Lap Int Bravo$(e2e_blanks 13)Lap Int Speedste"
e2e_wait_row_matches 24 '^  ELAPSED TIME =  0:0[0-9]    TIME REMAINING = 44:5[0-9]    LAPS REMAINING =$'
e2e_wait_row_matches 25 '^1Alpha  2Bravo  3Speeds 4       5       6Undo   7       8Fix    9       10Quit'

# Kart 1: a first mark, then two intervals closing the first lap; kart 2: one interval. Each
# interval is marked once its kart's interval timer shows a second.
e2e_keys F1
e2e_keys F2
e2e_wait_timer 5 10
e2e_keys F1
e2e_wait_row_matches 5 "^  1   1   $time "
e2e_wait_timer 5 34
e2e_keys F2
e2e_wait_row_matches 5 "^  1   1   $time$(e2e_blanks 10)1   1   $time"
e2e_wait_timer 6 10
e2e_keys F1
e2e_wait_row_matches 6 "^  1   2   $time"
e2e_wait_row_matches 7 "^  1       $time"
# Running timers at the next tick: kart 1's interval timer on row 8, both lap lines on row 23.
e2e_wait_row_matches 8 '^          0:0[0-9]\.0'
e2e_wait_row_matches 23 "^  2      0:0[0-9]\\.0$(e2e_blanks 11)1      0:0[0-9]\\.0"
e2e_wait_row_matches 24 'LAPS REMAINING = +[0-9]+$'

e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
e2e_wait_row 25 ""

# Save: the file name question on row 10, then the menu again.
file=$(e2e_save split.txt)
e2e_check_crlf "$file" 10
text=$(tr -d '\r' <"$file")
line() { sed -n "${1}p" <<<"$text"; }
[ "$(line 1)" = "                           VELDO RACING Brelmond                             " ] ||
    e2e_fail "line 1 is '$(line 1)'"
[ "$(line 2)" = "                TORVANEX  v1.1                                                " ] ||
    e2e_fail "line 2 is '$(line 2)'"
line 4 | grep -Eq '^  Date: [0-1][0-9]-[0-3][0-9]-[0-9]{4}   Time:[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$' ||
    e2e_fail "line 4 is '$(line 4)'"
line 6 | grep -Eq "^  1   1   $time$(e2e_blanks 14)1   1   $time$(e2e_blanks 26)\$" ||
    e2e_fail "line 6 is '$(line 6)'"
line 7 | grep -Eq "^  1   2   $time$(e2e_blanks 40)\$" ||
    e2e_fail "line 7 is '$(line 7)'"
line 8 | grep -Eq "^  1       $time$(e2e_blanks 40)\$" ||
    e2e_fail "line 8 is '$(line 8)'"
[ "$(line 9)" = "" ] || e2e_fail "line 9 is '$(line 9)', not empty"
[ "$(line 10)" = "Remaining analysis unavailable yet.  Stay tuned." ] || e2e_fail "line 10 is '$(line 10)'"

e2e_quit

echo "split e2e: passed"
