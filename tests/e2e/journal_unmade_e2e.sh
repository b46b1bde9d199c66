# The real program in an 80x25 tmux pane: the state folder and the folder above it are removed
# while the menu waits, so the race's journal cannot be made at its start; its presses are held
# back (J! on the bottom line) while the race is timed, the journal is made with every press
# once the folder above is back, and killed after that, the next start offers back every lap.
# Usage: bash journal_unmade_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
outer=$(mktemp -d -t tvx-e2e-state.XXXXXX)
E2E_STATE_HOME=$outer/state
cleanup() { e2e_stop; rm -rf -- "$outer"; }
journals="$E2E_STATE_HOME/torvanex"

e2e_start "$bin"
trap cleanup EXIT
e2e_units i
[ -d "$journals" ] || e2e_fail "no state folder at $journals"
rm -rf -- "$E2E_STATE_HOME"  # as a medium taken away: the folder cannot be made again yet
e2e_race_begun
e2e_race_round 1
e2e_wait_cell_matches 24 1 2 '^J!$'
[ ! -e "$E2E_STATE_HOME" ] || e2e_fail "a folder was made where the medium was"

mkdir -- "$E2E_STATE_HOME"
e2e_race_round 2
# Made within a second, with no key needed: the mark goes.
e2e_wait_cell_matches 24 1 2 '^  $'
ls "$journals"/*.tvj >/dev/null 2>&1 || e2e_fail "no journal made in $journals"
e2e_race_round 3

e2e_signal KILL
[ "$(e2e_wait_exit)" = 137 ] || e2e_fail "the program was not killed"
e2e_stop

e2e_start "$bin"
trap cleanup EXIT
e2e_race_offered_back 9
echo "PASS"
