# --follow beside the real program: the operator's program in one 80x25 tmux session and
# `torvanex --follow` in another, on the same state folder and on one clock held still by
# libfaketime (so the running timers read alike in both). After every press the two screens
# must be equal cell for cell, cursor included: through a race, back at the menu, a practice
# session that follows on (the journal's "next"), and the quit, after which the follower waits
# for a new session. The follower also meets a pane of 80x24 and a smaller one as the program
# does, ignores every key but q, and q leaves it with the terminal put back.
# Usage: bash follow_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
[ -x "$1" ] || { echo "FAIL: no program at '$1'" >&2; exit 1; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

WORK=$(mktemp -d -t tvx-follow.XXXXXX)
cleanup() { e2e_stop; rm -rf -- "$WORK"; }
trap cleanup EXIT

e2e_held_clock "$WORK"
set_clock() { e2e_set_clock "$1"; }
set_clock "10:00:00"
export E2E_STATE_HOME=$WORK/state
clocked=("${E2E_CLOCKED[@]}" LANG=C.UTF-8 LC_ALL=C.UTF-8)

e2e_start "${clocked[@]}" "$program"
trap cleanup EXIT  # e2e_start set its own
OPERATOR=$E2E_TARGET

# The follower: a second session of the same tmux server, on the same state folder.
{
    printf '#!/bin/bash\n'
    printf 'cd %q || exit 97\n' "$WORK/follower"
    printf 'export XDG_STATE_HOME=%q\n' "$E2E_STATE_HOME"
    printf '%q ' "${clocked[@]}" "$program" --follow
    printf '\nst=$?\nstty -a >%q 2>&1\necho "$st" >%q.tmp; mv %q.tmp %q\n' \
        "$WORK/follow.stty" "$WORK/follow.status" "$WORK/follow.status" "$WORK/follow.status"
    printf 'echo "follower ended, status=$st"\nexec sleep 3600\n'
} >"$WORK/follow.sh"
chmod +x "$WORK/follow.sh"
mkdir "$WORK/follower"
_e2e_tmux new-session -d -s follow -x 80 -y 25 "$WORK/follow.sh" || e2e_fail "no follower session"

on() { E2E_TARGET=$1; }
on follow
e2e_wait_for "No session is being timed now: waiting for one to start."
on "$OPERATOR"
# It yields to the timing program: ten steps of niceness below it.
follower=$(pgrep -n -f -- "$program --follow") || e2e_fail "no follower process"
mine=$(ps -o ni= -p $$ | tr -d ' ')
[ "$(ps -o ni= -p "$follower" | tr -d ' ')" = "$(( mine + 10 > 19 ? 19 : mine + 10 ))" ] ||
    e2e_fail "the follower runs at niceness $(ps -o ni= -p "$follower")"

# Both screens and cursors, equal within the time limit; with "laps", rows 1 to 23 only (the
# laps above the status row). The follower runs ten steps nicer, so on a loaded machine it may
# take a while: waited for, not timed.
capture() {
    if [ "${1:-}" = laps ]; then e2e_screen | head -n 23; else e2e_screen; e2e_cursor; fi
}
same() {
    local what=$1 part=${2:-} tries=$((E2E_TIMEOUT * 10)) a b
    while ((tries-- > 0)); do
        a="$(on "$OPERATOR"; capture "$part")"
        b="$(on follow; capture "$part")"
        [ "$a" = "$b" ] && return 0
        sleep 0.1
    done
    on "$OPERATOR"
    diff <(printf '%s\n' "$a") <(printf '%s\n' "$b") >&2
    e2e_fail "the follower's screen differs from the operator's $what"
}

e2e_race_screen m
# Before a session starts there is no journal: the follower still waits.
on follow
e2e_wait_for "No session is being timed now"
on "$OPERATOR"
e2e_keys F9
e2e_wait_for "5AlStrt"
e2e_keys F5
e2e_wait_gone "AlStrt"
same "at the start"
set_clock "10:00:02"
e2e_wait_for "TIME REMAINING = 44:58"
same "with the timers running"
marks=(F1 F2 F3 F1 F2 F3)
times=(10:01:05 10:01:07 10:01:10 10:02:11 10:02:15 10:02:20)
for i in "${!marks[@]}"; do
    set_clock "${times[i]}"
    e2e_wait_row_matches 24 "ELAPSED TIME = +$((10#${times[i]:3:2})):${times[i]:6:2} "
    e2e_keys "${marks[i]}"
    sleep 0.2
    same "after ${marks[i]} at ${times[i]}"
done

# The state folder removed while timing: at the next press the program writes the journal
# anew, and the follower reads on in it: the laps above the status row are the operator's
# (row 24 holds the operator's notice of the journal written anew).
rm -rf -- "$E2E_STATE_HOME/torvanex"
set_clock "10:02:30"
e2e_keys F1
e2e_wait_for "Journal removed: the session is written anew"
same "after the state folder was removed and the journal written anew" laps
e2e_keys F2
same "at the press after that" laps
set_clock "10:02:50"
e2e_wait_gone "Journal removed"
same "once the notice is gone"

# A key on the follower does nothing there. At 80x24 both show the page with the same row left
# out; a pane smaller still shows the notice, as the program's own does, and the screen comes
# back whole.
on follow
e2e_keys F1 Escape x
e2e_resize 80 24
on "$OPERATOR"
e2e_resize 80 24
same "at 80x24"
on follow
e2e_resize 79 24
e2e_wait_row 1 "Enlarge the terminal to at least 80 x 24 (now 79 x 24)."
e2e_resize 80 25
on "$OPERATOR"
e2e_resize 80 25
same "after the follower's keys and resizes"

e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
same "back at the main menu"
# Key 8 with a name ending in .html: the operator's program writes the page; the follower
# shows the same screen and writes nothing.
report=$(e2e_save race.html)
head -c 15 "$report" | grep -qx '<!DOCTYPE html>' || e2e_fail "race.html is no HTML page"
same "after saving the HTML report"

# The next session follows on in the follower.
e2e_type "2"
e2e_wait_row 22 "  (9)  CONTINUE"
same "at the practice names (the race's journal goes on to the menu)"
e2e_type "1"
e2e_wait_row 10 "  Car One Identifier =?"
e2e_type "Blue Falcon 12"
e2e_keys Enter
e2e_wait_row 4 "    Car One  Blue Falcon 12"
e2e_type "9"
e2e_wait_for "9Initiz 10Quit"
set_clock "10:03:00"
e2e_keys F9
e2e_wait_row 25 "1Blue F 2       3       4       5       6Undo   7       8Fix    9       10Quit"
same "after F9 on the practice screen (a new journal)"
set_clock "10:04:01"
e2e_wait_row_matches 24 "ELAPSED TIME = +1:01 "
e2e_keys F1
sleep 0.2
same "after a practice lap"
e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
same "back at the main menu after practice"

e2e_quit
on follow
e2e_wait_for "No session is being timed now: waiting for one to start."
[ -e "$WORK/follow.status" ] && e2e_fail "the follower ended with the session"
e2e_type "q"
tries=$((E2E_TIMEOUT * 10))
while [ ! -e "$WORK/follow.status" ] && ((tries-- > 0)); do sleep 0.1; done
[ "$(cat "$WORK/follow.status" 2>/dev/null)" = 0 ] || e2e_fail "q did not end the follower with status 0"
grep -q -- "-icanon" "$WORK/follow.stty" && e2e_fail "the follower left the terminal raw"
grep -q -- " echo" "$WORK/follow.stty" || e2e_fail "the follower left echo off"

# It wrote nothing: the state folder holds the two journals, finished and so in the folder of
# finished journals, and nothing else, and its own folder stays empty.
[ -z "$(ls -A "$WORK/follower")" ] || e2e_fail "the follower wrote $(ls -A "$WORK/follower")"
[ "$(ls -A "$E2E_STATE_HOME/torvanex")" = finished ] ||
    e2e_fail "the state folder holds $(ls -A "$E2E_STATE_HOME/torvanex")"
[ "$(ls -A "$E2E_STATE_HOME/torvanex/finished" | grep -c '\.tvj$')" = 2 ] ||
    e2e_fail "the finished journals are $(ls -A "$E2E_STATE_HOME/torvanex/finished")"
echo "PASS"
