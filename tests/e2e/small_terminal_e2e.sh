# The real program in tmux panes of 80x24 and smaller. At 80x24 it runs as at 80x25 without the
# page's blank row 3: the units question, the menu and the race screen on the rows above it
# moved up by one, the label line on the last row and the cursor where the page has it. Below
# 24 rows a notice says how to grow the window; keys typed meanwhile are dropped (the notice
# counts them) while timing goes on, and Esc quits with status 0 and the terminal put back: a
# session with laps stays unfinished and is offered back at the next start, one without is
# finished as by the quit question.
# Usage: bash small_terminal_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d -t tvx-small.XXXXXX)
export E2E_STATE_HOME=$scratch/state
cleanup() { e2e_stop; rm -rf -- "$scratch"; }
start() { e2e_start "$@"; trap cleanup EXIT; }

size_is() { [ "$(stty -F "$1" size)" = "$2" ]; }
resize() {
    e2e_resize "$1" "$2"
    e2e_wait_until size_is "$(e2e_pane_tty)" "$2 $1" || e2e_fail "the pane's terminal is not $1x$2"
}
cursor_is() { [ "$(e2e_cursor)" = "$1" ] || e2e_fail "cursor at $(e2e_cursor), not $1"; }
banner_on_top() {
    e2e_wait_row 1 "                          Software by VELDO RACING"
    e2e_wait_row 2 "                          TORVANEX  v1.1"
}
notice="Enlarge the terminal to at least 80 x 24 (now 80 x 20)."
# quit_on_notice: at 80x20, Esc ends the program with status 0 and the terminal's own modes.
quit_on_notice() {
    resize 80 20
    e2e_wait_row 1 "$notice"
    e2e_keys Escape
    [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "Esc on the notice: exit status $(cat "$E2E_ROOT/status")"
    grep -Eq '(^|[[:space:]])icanon([[:space:]]|$)' <<<"$(e2e_stty)" &&
        grep -Eq '(^|[[:space:]])echo([[:space:]]|$)' <<<"$(e2e_stty)" ||
        e2e_fail "terminal modes not put back: $(e2e_stty)"
    e2e_wait_row 1 "program ended, status=0"
    e2e_screen | grep -qF "Enlarge" && e2e_fail "the notice is still on the screen"
}

# ---- 80x24 from the start: the page less its row 3, every row below it one up. ----
E2E_SIZE=80x24 start "$program"
banner_on_top
e2e_wait_row 9 "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??"
e2e_wait_row 3 ""
cursor_is "9 45"
e2e_type "m"
e2e_keys Enter
e2e_wait_row 12 "  PRESS KEY TO SELECT"
e2e_wait_row 21 "                                         (ESC)  QUIT"
cursor_is "22 1"

e2e_type "1"
e2e_wait_row 3 " LAP  LEADER         SPLIT      LAP  DRIVER        SPLIT        LAP PURSUIT"
e2e_wait_row 23 "  ELAPSED TIME =          TIME REMAINING =          LAPS REMAINING ="
e2e_wait_row 24 "1       2       3       4       5       6       7       8       9Initiz 10Quit"
banner_on_top
e2e_keys F9
e2e_wait_for "5AlStrt"
e2e_keys F5
e2e_wait_gone "AlStrt"
e2e_wait_timer 4 6
e2e_keys F1
e2e_wait_row_starts 4 "  1   0:0"
e2e_wait_row_matches 23 'TIME REMAINING = 4[0-4]:[0-5][0-9]'

# ---- 80x20: the notice; keys are dropped, F1 too, and the clock runs on. ----
resize 80 20
e2e_wait_row 1 "$notice"
e2e_wait_row 2 "Esc quits. Keys typed now are dropped."
e2e_wait_for "  xterm -geometry 80x25"
e2e_keys F1 x Enter
e2e_wait_row 2 "Esc quits. Keys typed now are dropped (3 so far)."
e2e_wait_row 1 "$notice"
sleep 2
resize 80 24
banner_on_top
e2e_wait_row 3 " LAP  LEADER         SPLIT      LAP  DRIVER        SPLIT        LAP PURSUIT"
e2e_wait_row_starts 4 "  1   0:0"
# The dropped F1 closed no lap: the leader's second lap still runs on row 5, and ran on for the
# two seconds of the notice.
e2e_wait_cell_matches 5 6 7 '^ ?([1-9][0-9]*:[0-9]{2}|0:(0[2-9]|[1-5][0-9]))\.0$'
[ "$(e2e_cell 5 1 5)" = "     " ] || e2e_fail "a second lap of the leader: $(e2e_row 5)"
e2e_wait_row 24 "1Leader 2Racer  3Follow 4       5       6       7       8       9       10Quit"

# ---- Esc on the notice with a lap timed: status 0; the session is offered back. ----
quit_on_notice
e2e_stop
start "$program"
e2e_wait_for "A race session of"
e2e_screen | grep -qF "with 1 lap was not closed." || e2e_fail "the race of 1 lap is not offered back"
e2e_type "n"
e2e_keys Enter
e2e_wait_for "FOR METRIC OR 'i' FOR ENGLISH"

# ---- Too small from the start: keys typed go nowhere; a session without laps is finished. ----
e2e_stop
E2E_SIZE=80x20 start "$program"
e2e_wait_row 1 "$notice"
e2e_type "m"
e2e_keys Enter
e2e_wait_row 2 "Esc quits. Keys typed now are dropped (2 so far)."
resize 80 24
e2e_wait_row 9 "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??"
cursor_is "9 45"
e2e_type "i"
e2e_keys Enter
e2e_wait_row 12 "  PRESS KEY TO SELECT"
e2e_type "1"
e2e_wait_for "9Initiz"
e2e_keys F9
e2e_wait_for "5AlStrt"
quit_on_notice
e2e_stop
start "$program"
e2e_wait_for "FOR METRIC OR 'i' FOR ENGLISH"
e2e_screen | grep -qF "was not closed" && e2e_fail "a session without laps is offered back"

echo "small terminal e2e: passed"
