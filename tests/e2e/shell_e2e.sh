# The real program in an 80x25 tmux pane: the units question, the main menu, keys 6 and 7 with
# a bad and a good answer, keys that must not end the program, and the quit question.
# Usage: bash shell_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
e2e_start "$1"

units="  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??"

# Start-up: banner and the units question on row 10.
e2e_wait_row 10 "$units"
e2e_wait_row 1 "                          Software by VELDO RACING"
e2e_wait_row 2 "                          TORVANEX  v1.1"
[ "$(e2e_cursor)" = "10 45" ] || e2e_fail "cursor after the units question is $(e2e_cursor), not 10 45"

# A bad answer clears the screen and asks again.
e2e_type "x"
e2e_wait_row 10 "$units x"
e2e_keys Enter
e2e_wait_row 10 "$units"

e2e_type "i"
e2e_wait_row 10 "$units i"
e2e_keys Enter
e2e_wait_for "PRESS KEY TO SELECT"

# The whole main menu, row by row.
check_menu() {
    local menu=(
        "  PRESS KEY TO SELECT"
        "  (1)  FORMAT 1:  Leader--Split--Racer--Split--Follower"
        "  (2)  FORMAT 2:  Racer--Racer--Racer--Racer--Racer"
        "  (3)  FORMAT 3:  Split Lap Times - Racer////Racer////Racer////"
        "  (4)  TEAM RULES (ENDURANCE)"
        "  (5)                                     (A)  ABOUT"
        "  (6)  DURATION OF RACE                   (C)  CONTACTING THE AUTHOR"
        "  (7)  TRACK LENGTH                       (H)  HELP FILE"
        "  (8)  SAVE DATA TO FILE                  (R)  REGISTERING"
        "                                         (ESC)  QUIT"
    )
    local i
    for i in "${!menu[@]}"; do
        e2e_wait_row $((13 + i)) "${menu[$i]}"
    done
    e2e_wait_row 10 ""
}
check_menu

# After the program ends: the line discipline is back as a shell expects it.
check_terminal_restored() {
    local modes mode
    modes=$(e2e_stty)
    for mode in icanon echo icrnl isig opost; do
        grep -Eq "(^|[[:space:]])$mode([[:space:]]|$)" <<<"$modes" ||
            e2e_fail "terminal mode '$mode' not restored after exit: $modes"
    done
}

# Key 6: a bad number is re-asked, then 30 is taken and the menu comes back.
e2e_type "6"
e2e_wait_row 10 "   Enter race duration in minutes?"
e2e_type "12abc"
e2e_keys Enter
e2e_wait_for "Redo from start"
e2e_type "30"
e2e_keys Enter
e2e_wait_gone "Redo from start"
check_menu

# Key 7 asks in miles, as English units were chosen.
e2e_type "7"
e2e_wait_row 10 "   Enter track length in miles?"
e2e_type "0.8"
e2e_keys Enter
e2e_wait_gone "track length in miles"
check_menu

# Ctrl+C, Ctrl+\ and Ctrl+Z neither end nor suspend the program: it still answers key 7,
# typed after them.
e2e_keys C-c
e2e_keys 'C-\'
e2e_keys C-z
e2e_keys F10 F1 Up
e2e_type "7"
e2e_wait_row 10 "   Enter track length in miles?"
e2e_running || e2e_fail "the program ended after Ctrl+C, Ctrl+\\ or Ctrl+Z"
e2e_type "0.8"
e2e_keys Enter
e2e_wait_gone "track length in miles"
check_menu

# A pane too small shows no page, and keys typed meanwhile are dropped: "7" asks nothing once
# the page is back. A larger pane shows the page at its top-left corner and nothing else.
e2e_resize 60 20
e2e_wait_gone "PRESS KEY TO SELECT"
e2e_input_mark
e2e_type "7"
e2e_wait_input_read
e2e_wait_for "dropped (1 so far)."
e2e_resize 80 25
check_menu
e2e_screen | grep -qF "Enter track length" && e2e_fail "a key typed on the notice reached the menu"
e2e_resize 100 30
check_menu
e2e_wait_row 1 "                          Software by VELDO RACING"
outside=$(e2e_screen | awk 'length > 80 || (NR > 25 && length > 0)')
[ -z "$outside" ] || e2e_fail "text outside the 80x25 page: $outside"
e2e_resize 80 25
check_menu

# The help browser: page 1 and back to the menu; then the three information pages.
e2e_type "h"
e2e_wait_for "Exit Help"
e2e_type "1"
e2e_wait_for "Press any key for to continue."
e2e_type "x"
e2e_wait_gone "Press any key for to continue."
e2e_wait_for "Exit Help"
e2e_type "9"
check_menu
for page in a c r; do
    e2e_type "$page"
    e2e_wait_for "Press any key to continue"
    e2e_wait_gone "PRESS KEY TO SELECT"
    e2e_keys F1
    check_menu
done

# Quit refused with n: a freshly drawn menu.
e2e_keys Escape
e2e_wait_row 10 "  Has data been saved?"
e2e_wait_row 11 "  Really want to quit (Y/N)?"
e2e_type "n"
e2e_keys Enter
e2e_wait_gone "Really want to quit"
check_menu

# Quit confirmed with y: status 0 and a usable terminal.
e2e_keys Escape
e2e_wait_row 11 "  Really want to quit (Y/N)?"
e2e_type "y"
e2e_keys Enter
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status $status, not 0"
e2e_wait_for "program ended, status=0"
e2e_screen | grep -qF "PRESS KEY TO SELECT" && e2e_fail "the menu is still on the screen after quitting"
check_terminal_restored

# Ended by a signal, the program also puts the terminal back.
for sig in TERM HUP; do
    e2e_stop
    e2e_start "$1"
    e2e_wait_row 10 "$units"
    e2e_type "m"
    e2e_keys Enter
    e2e_wait_for "PRESS KEY TO SELECT"
    e2e_signal "$sig"
    status=$(e2e_wait_exit)
    [ "$status" != 0 ] || e2e_fail "SIG$sig: exit status 0"
    check_terminal_restored
done

echo "shell e2e: passed"
