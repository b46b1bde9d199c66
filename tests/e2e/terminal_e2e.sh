# The real program in tmux, as a host terminal meets it: Alt with a letter is no Escape; every
# cell looks the same after resizes; an outside SIGSTOP (a shell takes the terminal meanwhile)
# and SIGCONT, and an outside SIGTSTP, leave the program in its own modes with the page whole;
# the modes asked of xterm for Alt are set and put back; signals that end the program put the
# terminal back first; terminals that cannot place the cursor are refused; a pane of 80x24 is
# asked for 80x25 and the program runs there.
# Usage: bash terminal_e2e.sh path/to/torvanex
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ $# -ge 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d -t tvx-terminal.XXXXXX)
# e2e_start sets its own EXIT trap: this one is set again after each start.
cleanup() { e2e_stop; rm -rf -- "$scratch"; }
start() { e2e_start "$@"; trap cleanup EXIT; }

alt_on=$'\e[?1036;1039s\e[?1036;1039h'
alt_restore=$'\e[?1036;1039r'
# occurrences FILE TEXT: how often TEXT stands in FILE.
occurrences() { grep -aoF -- "$2" "$1" | wc -l; }
# last_alt_request FILE: the last of the Alt mode requests in FILE ("h" set, "r" restored).
last_alt_request() { grep -aoE $'\e\\[\\?1036;1039[hr]' "$1" | tail -n 1 | tail -c 2; }

# wait_attrs TEXT: wait until the screen, attributes included, is TEXT.
attrs_are() { [ "$(e2e_screen_attrs)" = "$1" ]; }
wait_attrs() {
    e2e_wait_until attrs_are "$1" && return 0
    diff <(printf '%s\n' "$1" | cat -v) <(e2e_screen_attrs | cat -v) >&2
    e2e_fail "the screen does not look as it did"
}

# wait_state LETTER: wait until the program's process state (R, S, T ...) is LETTER.
state_is() { [ "$(awk '{ print $3 }' "/proc/$2/stat" 2>/dev/null)" = "$1" ]; }
wait_state() {
    e2e_wait_until state_is "$1" "$(e2e_program_pid)" || e2e_fail "the program's state is not $1"
}

# resize COLUMNS ROWS: resize the pane and wait until its terminal has that size (tmux may pass
# a resize on to the terminal a little later).
size_is() { [ "$(stty -F "$1" size)" = "$2" ]; }
resize() {
    e2e_resize "$1" "$2"
    e2e_wait_until size_is "$(e2e_pane_tty)" "$2 $1" || e2e_fail "the pane's terminal is not $1x$2"
}

# has_modes TTY MODE...: every MODE (icanon, -echo ...) stands in stty -a of TTY.
has_modes() {
    local tty=$1 modes mode
    shift
    modes=$(stty -F "$tty" -a)
    for mode in "$@"; do
        grep -Eq -- "(^|[[:space:]])$mode([[:space:]]|;|$)" <<<"$modes" ||
            e2e_fail "terminal mode '$mode' not in force: $modes"
    done
}

# ---- One run on the race screen: resizes, stop and continue, suspend. ----
start "$program"
e2e_wait_for "FOR METRIC OR 'i' FOR ENGLISH"
e2e_type "m"
e2e_keys Enter
e2e_wait_for "PRESS KEY TO SELECT"
# Alt with a letter is one key of its own, never Escape and the letter: at the menu Alt+H, Alt+Y
# and Enter neither quit nor open the help, and Alt+X keeps what an answer has so far.
e2e_keys M-h M-y Enter
e2e_type "7"
e2e_wait_row 10 "   Enter track length in kilometers?"
e2e_type "0.8"
e2e_keys M-x
e2e_type "1"
e2e_wait_row 10 "   Enter track length in kilometers? 0.81"
e2e_keys Enter
e2e_wait_gone "Enter track length"
e2e_wait_for "PRESS KEY TO SELECT"
e2e_log_output "$scratch/race.out"
e2e_type "1"
e2e_wait_for "9Initiz 10Quit"
race=$(e2e_screen_attrs)
grep -qF $'\e[0;7m' <<<"$race" || e2e_fail "no reverse video on the label line"

# Too small (the notice says the size it has now), larger, and back: the same cells, the label
# line still in reverse video alone.
resize 60 20
e2e_wait_for "Enlarge the terminal to at least 80 x 24 (now 60 x 20)."
resize 100 30
e2e_wait_gone "Enlarge the terminal"
resize 80 25
wait_attrs "$race"

# An outside SIGSTOP; meanwhile a shell puts the terminal into its own modes and writes on it.
tty=$(e2e_pane_tty)
e2e_signal STOP
wait_state T
stty -F "$tty" sane
printf '\r\n[1]+  Stopped                 torvanex\r\n' >"$tty"
e2e_wait_for "Stopped"
e2e_signal CONT
wait_attrs "$race"
has_modes "$tty" -icanon -echo -isig
# F9 acts at once and nothing is echoed.
e2e_keys F9
e2e_wait_for "1>Lead  2Racer  3Follow 4       5AlStrt" 2
e2e_screen | grep -qF '^[' && e2e_fail "a key was echoed"
e2e_wait_row 25 "1>Lead  2Racer  3Follow 4       5AlStrt 6Undo   7       8Fix    9       10Quit"

# An outside SIGTSTP: the terminal is put back before the program stops, and taken again after.
e2e_signal TSTP
wait_state T
e2e_wait_gone "AlStrt"
has_modes "$tty" icanon echo isig
[ "$(last_alt_request "$scratch/race.out")" = r ] || e2e_fail "Alt modes not put back on suspend"
e2e_signal CONT
e2e_wait_for "5AlStrt"
has_modes "$tty" -icanon -echo -isig
[ "$(last_alt_request "$scratch/race.out")" = h ] || e2e_fail "Alt modes not asked for again"
e2e_keys F5
e2e_wait_gone "AlStrt" 2
e2e_keys F10
e2e_wait_for "PRESS KEY TO SELECT"
e2e_quit
[ "$(last_alt_request "$scratch/race.out")" = r ] || e2e_fail "Alt modes not put back at exit"
restored=$(e2e_stty)

# ---- Signals whose default action ends the program: the terminal is put back first, and the
# exit status tells the signal. ----
for sig in PIPE USR1 USR2 ALRM XCPU VTALRM PROF TERM HUP INT QUIT TRAP SYS; do
    e2e_stop
    start "$program"
    e2e_wait_for "FOR METRIC OR 'i' FOR ENGLISH"
    e2e_signal "$sig"
    status=$(e2e_wait_exit)
    [ "$status" = $((128 + $(kill -l "$sig"))) ] || e2e_fail "SIG$sig: exit status $status"
    [ "$(e2e_stty)" = "$restored" ] || e2e_fail "SIG$sig: terminal modes not put back: $(e2e_stty)"
    e2e_screen | grep -qF "FOR METRIC" && e2e_fail "SIG$sig: the page is still on the screen"
done
# SIGXFSZ is ignored: a file past the size limit fails its write, which the program answers.
e2e_stop
start "$program"
e2e_wait_for "FOR METRIC OR 'i' FOR ENGLISH"
e2e_signal XFSZ
sleep 0.3
e2e_units m
e2e_wait_for "PRESS KEY TO SELECT"

# ---- Terminals that cannot be used: one line on standard error, status 2, the screen untouched.
cat >"$scratch/nocup.src" <<'EOF'
tvx-nocup|a terminal that cannot place the cursor,
	am, cols#80, lines#25,
	bel=^G, clear=\E[H\E[2J, cr=\r, cud1=\n, ind=\n,
EOF
tic -x -o "$scratch/terminfo" "$scratch/nocup.src" || e2e_fail "tic"
refused=(
    "TERM=dumb|Cannot use this terminal: TERM=dumb cannot place the cursor."
    "TERM=tvx-nocup|Cannot use this terminal: TERM=tvx-nocup cannot place the cursor."
    "TERM=tvx-no-such-terminal|Cannot use this terminal: TERM=tvx-no-such-terminal names an unknown terminal."
    "TERM=|Cannot use this terminal: TERM is not set."
)
for entry in "${refused[@]}"; do
    e2e_stop
    start /usr/bin/env TERMINFO="$scratch/terminfo" "${entry%%|*}" "$program"
    status=$(e2e_wait_exit)
    [ "$status" = 2 ] || e2e_fail "${entry%%|*}: exit status $status, not 2"
    e2e_wait_row 1 "${entry#*|}"
    e2e_wait_row 2 "program ended, status=2"
    [ "$(e2e_screen | grep -c .)" = 2 ] || e2e_fail "${entry%%|*}: more on the screen than the message"
done

# ---- Started in a pane of 80x24: the program asks for 80x25 once, which tmux ignores, and runs
# there (small_terminal_e2e.sh checks its rows). The wrapper holds the program back until the
# pane is 80x24 and the log runs.
cat >"$scratch/at-80x24.sh" <<'EOF'
#!/bin/sh
while [ "$(stty size)" != "24 80" ]; do sleep 0.05; done
exec "$@"
EOF
chmod +x "$scratch/at-80x24.sh"
e2e_stop
start "$scratch/at-80x24.sh" "$program"
e2e_log_output "$scratch/small.out"
resize 80 24
e2e_wait_row 9 "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??"
[ "$(e2e_pane_size)" = 80x24 ] || e2e_fail "the pane is $(e2e_pane_size)"
[ "$(occurrences "$scratch/small.out" $'\e[8;25;80t')" = 1 ] || e2e_fail "80x25 not asked for once"
[ "$(occurrences "$scratch/small.out" "$alt_on")" = 1 ] || e2e_fail "Alt modes not asked for"
resize 80 25
e2e_wait_row 10 "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??"
e2e_signal USR1
e2e_wait_exit >/dev/null
[ "$(last_alt_request "$scratch/small.out")" = r ] || e2e_fail "Alt modes not put back"
[ "$(occurrences "$scratch/small.out" "$alt_restore")" = 1 ] || e2e_fail "Alt modes put back twice"

echo "terminal e2e: passed"
