# Names in other scripts in an 80x25 tmux pane under a UTF-8 locale: identifiers typed with
# letters beyond ASCII are shown, cut to eight characters on the timing screen and written
# into a report saved under a name with accents; a double-width character is refused as typed.
# Usage: bash names_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
# The tmux server, its clients and the program all read UTF-8.
export LC_ALL=C.UTF-8

# From start-up to the first identifier typed as "Jörg Müller" on the practice entry screen.
type_first_identifier() {
    e2e_wait_for "ENTER 'm' FOR METRIC"
    e2e_type "m"
    e2e_keys Enter
    e2e_wait_for "PRESS KEY TO SELECT"
    e2e_type "2"
    e2e_wait_row 22 "  (9)  CONTINUE"
    e2e_type "1"
    e2e_wait_row 10 "  Car One Identifier =?"
    e2e_type "Jörg Müller"
}

e2e_start "$1"
type_first_identifier
e2e_wait_row 10 "  Car One Identifier =? Jörg Müller"
[ "$(e2e_cursor)" = "10 36" ] || e2e_fail "cursor after 11 characters is $(e2e_cursor), not 10 36"
e2e_keys Enter
e2e_wait_row 4 "    Car One  Jörg Müller"
e2e_type "2"
e2e_wait_row 10 "  Car Two Identifier =?"
# A byte that starts no character (as a terminal in another encoding sends) is dropped and the
# input goes on.
e2e_type "Ελ"
e2e_keys -H ff
e2e_type "ένη"
e2e_wait_row 10 "  Car Two Identifier =? Ελένη"
e2e_keys Enter
e2e_wait_row 5 "    Car Two  Ελένη"
e2e_type "3"
e2e_wait_row 10 "  Car Three Identifier =?"
# The double-width character shows nothing and leaves the cursor where it was.
e2e_type "Д漢"
e2e_wait_row 10 "  Car Three Identifier =? Д"
[ "$(e2e_cursor)" = "10 28" ] || e2e_fail "cursor after a refused character is $(e2e_cursor), not 10 28"
e2e_type "митрий"
e2e_wait_row 10 "  Car Three Identifier =? Дмитрий"
e2e_keys Enter
e2e_wait_row 6 "  Car Three  Дмитрий"

# The timing screen: headings in their columns, labels of six characters.
e2e_type "9"
e2e_wait_row 4 " Lap Jörg Mül   Lap Ελένη       Lap Дмитрий     Lap$(e2e_blanks 13)Lap"
e2e_wait_row 25 "1Jörg M 2Ελένη  3Дмитри 4       5       6       7       8       9Initiz 10Quit"
e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"

file=$(e2e_save "résumé.txt")
e2e_check_crlf "$file"
line4=$(sed -n 4p "$file" | tr -d '\r')
[ "$line4" = "Lap Jörg Mül  Lap Ελένη     Lap Дмитрий   Lap           Lap " ] ||
    e2e_fail "line 4 of the report is '$line4'"

e2e_quit
e2e_stop

# Under the C locale only ASCII can be shown: the other letters are refused as they are typed,
# and the keys after them still arrive.
e2e_start "$(command -v env)" LC_ALL=C "$1"
type_first_identifier
e2e_wait_row 10 "  Car One Identifier =? Jrg Mller"
e2e_keys Enter
e2e_wait_row 4 "    Car One  Jrg Mller"

echo "names e2e: passed"
