# The real program in an 80x25 tmux pane: the state folder is removed (rm -rf) in the middle of
# a race; the next key writes the whole session anew into a new journal and the bottom line
# says so; killed after that, the next start offers back every lap.
# Usage: bash journal_removed_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
E2E_STATE_HOME=$(mktemp -d -t tvx-e2e-state.XXXXXX)
cleanup() { e2e_stop; rm -rf -- "$E2E_STATE_HOME"; }
journals="$E2E_STATE_HOME/torvanex"

e2e_start "$bin"
trap cleanup EXIT
e2e_race_started
e2e_race_round 1

rm -rf -- "$journals"
# Round 2 as e2e_race_round runs it, the notice looked for right after the first key.
row=6 split=' 0:0[1-9]\.[0-9]'
e2e_wait_timer "$row" 6
e2e_keys F1
e2e_wait_for "Journal removed: the session is written anew into a new journal"
e2e_wait_row_starts "$row" "  2   0:0"
e2e_wait_timer "$row" 21
e2e_keys F2
e2e_wait_cell_matches "$row" 32 13 "^  2  $split \$"
e2e_wait_timer "$row" 53
e2e_keys F3
e2e_wait_cell_matches "$row" 64 13 "^  2  $split \$"
ls "$journals"/*.tvj >/dev/null 2>&1 || e2e_fail "no new journal in $journals"

e2e_signal KILL
[ "$(e2e_wait_exit)" = 137 ] || e2e_fail "the program was not killed"
e2e_stop

e2e_start "$bin"
trap cleanup EXIT
e2e_race_offered_back 6
echo "PASS"
