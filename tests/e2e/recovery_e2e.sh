# The real program in an 80x25 tmux pane, journaling into the test's own state folder: a short
# race (F9, F5, two rounds of F1 F2 F3) is killed with SIGKILL; the next start offers it back,
# Y brings it back, and key 8 saves a report with every lap, the same bytes as --report of that
# session writes. After Escape and y the session is listed as finished.
# Usage: bash recovery_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
E2E_STATE_HOME=$(mktemp -d -t tvx-e2e-state.XXXXXX)
out=$(mktemp -d -t tvx-e2e-out.XXXXXX)
cleanup() { e2e_stop; rm -rf -- "$E2E_STATE_HOME" "$out"; }
journals="$E2E_STATE_HOME/torvanex"

e2e_start "$bin"
trap cleanup EXIT
e2e_race_started
for lap in 1 2; do e2e_race_round "$lap"; done

# Lost in the middle of the race: no chance to put anything in order.
e2e_signal KILL
[ "$(e2e_wait_exit)" = 137 ] || e2e_fail "the program was not killed"
ls "$journals"/*.tvj >/dev/null 2>&1 || e2e_fail "no journal in $journals"
session=$(basename "$(ls "$journals"/*.tvj | head -n 1)" .tvj)
grep -qx "end" "$journals/$session.tvj" && e2e_fail "the killed run's journal is finished"
e2e_stop

# The next start asks before the units question.
e2e_start "$bin"
trap cleanup EXIT
e2e_race_offered_back 6
e2e_type "y"
e2e_keys Enter
e2e_wait_for "PRESS KEY TO SELECT"
report=$(e2e_save race.txt)
e2e_check_crlf "$report"
rows=$(tr -d '\r' <"$report" | grep -cE '^  [1-9]  [ 0-9][0-9]:[0-9]{2}\.[0-9] ')
[ "$rows" = 2 ] || e2e_fail "the report has $rows table rows, not 2"
laps=$(tr -d '\r' <"$report" | grep -c 'Completed laps =  2 $')
[ "$laps" = 3 ] || e2e_fail "$laps drivers with 2 completed laps, not 3"

# The command line writes the same report from the journal, while the program still runs.
XDG_STATE_HOME=$E2E_STATE_HOME "$bin" --report "$session" "$out/again.txt" || e2e_fail "--report failed"
cmp -s "$report" "$out/again.txt" || e2e_fail "--report differs from key 8's report"
# "-" and /dev/stdout go down a pipe; a reader that has gone ends it with status 1, silently.
XDG_STATE_HOME=$E2E_STATE_HOME "$bin" --report "$session" - | cmp -s - "$report" ||
    e2e_fail "--report to - differs from key 8's report"
header=$(XDG_STATE_HOME=$E2E_STATE_HOME "$bin" --csv "$session" /dev/stdout | head -n 1)
[ "$header" = $'format,kart,name,lap,lap time (s),crossing,split (s),status\r' ] ||
    e2e_fail "--csv to /dev/stdout | head: '$header'"
(sleep 0.3; XDG_STATE_HOME=$E2E_STATE_HOME exec "$bin" --csv "$session" - 2>"$out/err") | true
status=${PIPESTATUS[0]}
[ "$status" = 1 ] && [ ! -s "$out/err" ] ||
    e2e_fail "--csv into a closed pipe: status $status, stderr '$(cat "$out/err")'"
XDG_STATE_HOME=$E2E_STATE_HOME "$bin" --sessions | grep -q "^$session .*\[in use\]\$" ||
    e2e_fail "--sessions does not show the session in use"

e2e_quit
XDG_STATE_HOME=$E2E_STATE_HOME "$bin" --sessions >"$out/list" || e2e_fail "--sessions failed"
grep -q "^$session  race  .*Leader 2, Driver 2, Pursuit 2\$" "$out/list" ||
    e2e_fail "the finished session is not listed as such: $(cat "$out/list")"
echo "PASS"
