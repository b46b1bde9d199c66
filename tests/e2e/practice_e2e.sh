# The practice format in an 80x25 tmux pane: identifiers, F9, marks on F1 to F5 (each lap once
# its timer shows a second), F10, the report saved from the menu and checked, then quitting.
# Usage: bash practice_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
e2e_start "$1"

time=' 0:0[1-9]\.[0-9]'  # a lap of a few seconds
run=' 0:0[0-9]\.0'         # a running timer


e2e_wait_for "ENTER 'm' FOR METRIC"
e2e_type "i"
e2e_keys Enter
e2e_wait_for "PRESS KEY TO SELECT"
e2e_type "7"
e2e_wait_for "Enter track length in miles?"
e2e_type "0.01"
e2e_keys Enter
e2e_wait_gone "Enter track length"

# Identifiers: kart 1 longer than eight characters, kart 3 short, the rest empty.
e2e_type "2"
e2e_wait_row 22 "  (9)  CONTINUE"
e2e_wait_row 4 "    Car One"
e2e_type "1"
e2e_wait_row 10 "  Car One Identifier =?"
e2e_type "Blue Falcon 12"
e2e_keys Enter
e2e_wait_row 4 "    Car One  Blue Falcon 12"
e2e_type "3"
e2e_wait_row 10 "  Car Three Identifier =?"
e2e_type "Green"
e2e_keys Enter
e2e_wait_row 6 "  Car Three  Green"
e2e_type "9"

# Waiting: headings cut to eight characters, F9 offered (F7 waits for a practice to continue).
e2e_wait_row 4 " Lap Blue Fal   Lap$(e2e_blanks 13)Lap Green$(e2e_blanks 7)Lap$(e2e_blanks 13)Lap"
e2e_wait_row 24 "  ELAPSED TIME =          TIME REMAINING =          LAPS REMAINING ="
e2e_wait_row 25 "1Blue F 2       3Green  4       5       6       7       8       9Initiz 10Quit"

e2e_keys F9
e2e_wait_row 25 "1Blue F 2       3Green  4       5       6       7       8       9       10Quit"
e2e_wait_row_matches 24 '^  ELAPSED TIME =  0:0[0-9]    TIME REMAINING = 44:5[0-9]    LAPS REMAINING =$'

# First marks of karts 1, 2, 3 and 5 (kart 4 never marked), then laps of karts 1 and 3. Each
# lap is marked once its kart's running timer shows a second, so no lap is a double press.
e2e_keys F1
e2e_keys F2
e2e_keys F3
e2e_wait_row_matches 5 "^$(e2e_blanks 5)$run$(e2e_blanks 8)$run$(e2e_blanks 9)$run *\$"
e2e_wait_timer 5 6
e2e_keys F1
e2e_wait_row_matches 5 "^  1  $time"
e2e_wait_timer 5 37
e2e_keys F3
e2e_wait_row_matches 5 "^  1  $time$(e2e_blanks 8)$run$(e2e_blanks 4)  1  $time *\$"
e2e_wait_timer 6 6
e2e_keys F1
e2e_keys F5
e2e_wait_row_matches 6 "^  2  $time"
e2e_wait_row_matches 24 'LAPS REMAINING = +[0-9]+ *$'
# Every running timer on its kart's next row within about a second.
e2e_wait_row_matches 7 "^$(e2e_blanks 5)$run *\$"
e2e_wait_row_matches 6 "^  2  $time$(e2e_blanks 24)$run *\$"
e2e_wait_row_matches 5 "^  1  $time$(e2e_blanks 8)$run$(e2e_blanks 4)  1  $time$(e2e_blanks 25)$run *\$"

e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
e2e_wait_row 25 ""

file=$(e2e_save practice.txt)
e2e_check_crlf "$file" 18
text=$(tr -d '\r' <"$file")
line() { sed -n "${1}p" <<<"$text"; }
expect_line() { [ "$(line "$1")" = "$2" ] || e2e_fail "line $1 is '$(line "$1")'"; }
match_line() { line "$1" | grep -Eq -- "$2" || e2e_fail "line $1 is '$(line "$1")'"; }
expect_line 1 "                           VELDO RACING GRIDLYNE                             "
expect_line 2 "                TORVANEX  v1.0                                               "
expect_line 3 ""
expect_line 4 "Lap Blue Fal  Lap           Lap Green     Lap           Lap "
match_line 5 "^  1  $time $(e2e_blanks 15)  1  $time $(e2e_blanks 29)\$"
match_line 6 "^  2  $time $(e2e_blanks 57)\$"
expect_line 7 ""
expect_line 8 "                          Driver = Blue Fal"
match_line 9 '^  Total track time =  0:0[0-9]       Completed laps =  2 $'
match_line 10 "^      Fast laptime = $time     Fast lap speed = [ 0-9]{3}\\.[0-9]{2} mph\$"
match_line 12 "^   Average laptime = $time  Average lap speed = [ 0-9]{3}\\.[0-9]{2} mph\$"
expect_line 14 "                          Driver = Green"
match_line 15 '^  Total track time =  0:0[0-9]       Completed laps =  1 $'

e2e_quit

echo "practice e2e: passed"
