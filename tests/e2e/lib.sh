# Helpers for the end-to-end tests: the real program runs in a detached tmux session of
# 80x25 on a private socket, in a fresh temporary folder; keys go in through send-keys and the
# screen comes back through capture-pane.
#
# Usage in a test script (run as `bash NAME_e2e.sh path/to/torvanex`):
#   source "$(dirname "$0")/lib.sh"
#   e2e_start "$1"
#   e2e_wait_for "PRESS KEY TO SELECT"
#   e2e_keys Escape; e2e_type y; e2e_keys Enter
#   [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "bad exit status"
#
# e2e_start installs an EXIT trap that ends the tmux server and removes the folder; a script
# that needs its own trap should call e2e_stop from it.
#
# Every test has a tmux socket and folders of its own, so tests run side by side. A test that
# cannot run (a tool missing) says why and exits with E2E_SKIP, which CTest counts as skipped:
#   command -v foo >/dev/null || e2e_skip "foo is not installed"

E2E_ROOT=""   # harness files (run script, status, stty, pid); E2E_DIR is its work/ folder
E2E_DIR=""
E2E_SOCKET=""
E2E_TARGET=""
E2E_TIMEOUT=${E2E_TIMEOUT:-10}
E2E_SKIP=77   # the exit status CTest reads as a skip (SKIP_RETURN_CODE)

# e2e_skip REASON: end the test as skipped, saying why.
e2e_skip() {
    echo "SKIP: $1"
    exit "$E2E_SKIP"
}

e2e_dir() { printf '%s\n' "$E2E_DIR"; }

_e2e_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

# e2e_start BINARY [ARG...]: start the program in a new 80x25 session (E2E_SIZE=COLUMNSxROWS
# for another size, such as 80x24), in the empty folder e2e_dir. When the program ends, its exit status is kept (e2e_wait_exit) and so are the
# terminal modes it left behind (e2e_stty: stty -a, read on the same pane); the pane stays open
# showing what is left on the screen.
e2e_start() {
    local binary=$1
    shift
    command -v tmux >/dev/null 2>&1 || { echo "FAIL: tmux is not installed" >&2; exit 1; }
    [ -x "$binary" ] || { echo "FAIL: no program at '$binary'" >&2; exit 1; }
    binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
    local want=${E2E_SIZE:-80x25}

    E2E_ROOT=$(mktemp -d -t tvx-e2e.XXXXXX)
    E2E_DIR=$E2E_ROOT/work
    mkdir "$E2E_DIR"
    E2E_SOCKET="tvx-e2e-$$-${RANDOM}${RANDOM}"
    E2E_TARGET="e2e"
    trap e2e_stop EXIT
    trap 'exit 130' INT TERM HUP

    local term=screen
    infocmp tmux-256color >/dev/null 2>&1 && term=tmux-256color

    # No status line (it would take a row of the 25), and a dead pane stays readable.
    cat >"$E2E_ROOT/tmux.conf" <<EOF
set -g status off
set -g remain-on-exit on
set -g default-terminal "$term"
set -g history-limit 0
EOF

    {
        printf '#!/bin/bash\n'
        printf 'cd %q || exit 97\n' "$E2E_DIR"
        # Sessions are journaled in the test's own state folder (E2E_STATE_HOME when set, so
        # that a later start can find them), never in the user's.
        printf 'export XDG_STATE_HOME=%q\n' "${E2E_STATE_HOME:-$E2E_ROOT/state}"
        # The inner shell writes its process id, which the program keeps through exec.
        printf 'sh -c '"'"'echo $$ >"$0"; exec "$@"'"'"' %q %q' "$E2E_ROOT/pid" "$binary"
        local arg
        for arg in "$@"; do printf ' %q' "$arg"; done
        printf '\n'
        printf 'st=$?\n'
        printf 'stty -a >%q 2>&1; mv %q %q\n' "$E2E_ROOT/stty.tmp" "$E2E_ROOT/stty.tmp" "$E2E_ROOT/stty"
        printf 'echo "$st" >%q; mv %q %q\n' "$E2E_ROOT/status.tmp" "$E2E_ROOT/status.tmp" "$E2E_ROOT/status"
        printf 'echo "program ended, status=$st"\n'
        printf 'exec sleep 3600\n'
    } >"$E2E_ROOT/run.sh"
    chmod +x "$E2E_ROOT/run.sh"

    # TMUX is unset so that the tests also run from inside another tmux.
    (cd "$E2E_DIR" && env -u TMUX tmux -L "$E2E_SOCKET" -f "$E2E_ROOT/tmux.conf" \
        new-session -d -s "$E2E_TARGET" -x "${want%x*}" -y "${want#*x}" "$E2E_ROOT/run.sh") \
        || e2e_fail "could not start tmux"
    local size
    size=$(_e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_width}x#{pane_height}')
    [ "$size" = "$want" ] || e2e_fail "pane is $size, not $want"
}

# e2e_keys KEY...: tmux key names (F1, Escape, Enter, C-c, ...); `-l TEXT` sends text as is.
e2e_keys() {
    _e2e_tmux send-keys -t "$E2E_TARGET" "$@" || e2e_fail "send-keys $*"
}

# e2e_type TEXT: literal text, no Enter.
e2e_type() {
    _e2e_tmux send-keys -t "$E2E_TARGET" -l -- "$1" || e2e_fail "send-keys -l $1"
}

# e2e_screen: the 25 rows of the pane as text (trailing blanks of a row are dropped).
e2e_screen() {
    _e2e_tmux capture-pane -p -t "$E2E_TARGET"
}

# e2e_row N: row N (1 to 25) of the screen.
e2e_row() {
    e2e_screen | sed -n "${1}p"
}

# e2e_cursor: the cursor as "row column", both from 1.
e2e_cursor() {
    _e2e_tmux display-message -p -t "$E2E_TARGET" '#{cursor_y} #{cursor_x}' |
        awk '{ print $1 + 1, $2 + 1 }'
}

# e2e_wait_for TEXT [SECONDS]: wait until TEXT shows anywhere on the screen.
e2e_wait_for() {
    local text=$1 limit=${2:-$E2E_TIMEOUT} tries
    tries=$(( limit * 10 ))
    while (( tries-- > 0 )); do
        e2e_screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    e2e_fail "'$text' did not show within ${limit}s"
}

# e2e_wait_row N TEXT [SECONDS]: wait until row N reads TEXT (trailing blanks ignored on both).
e2e_wait_row() {
    local row=$1 text=$2 limit=${3:-$E2E_TIMEOUT} tries
    text=${text%"${text##*[! ]}"}
    tries=$(( limit * 10 ))
    while (( tries-- > 0 )); do
        [ "$(e2e_row "$row")" = "$text" ] && return 0
        sleep 0.1
    done
    e2e_fail "row $row did not read '$text' within ${limit}s"
}

# e2e_wait_row_matches N REGEX [SECONDS]: wait until row N matches the extended regular expression.
e2e_wait_row_matches() {
    local row=$1 pattern=$2 limit=${3:-$E2E_TIMEOUT} tries
    tries=$(( limit * 10 ))
    while (( tries-- > 0 )); do
        e2e_row "$row" | grep -Eq -- "$pattern" && return 0
        sleep 0.1
    done
    e2e_fail "row $row did not match '$pattern' within ${limit}s"
}

# e2e_wait_row_starts N TEXT [SECONDS]: wait until row N starts with TEXT.
e2e_wait_row_starts() {
    local row=$1 text=$2 limit=${3:-$E2E_TIMEOUT} tries
    tries=$(( limit * 10 ))
    while (( tries-- > 0 )); do
        [[ "$(e2e_row "$row")" == "$text"* ]] && return 0
        sleep 0.1
    done
    e2e_fail "row $row does not start with '$text'"
}

# e2e_cell ROW COLUMN LENGTH: LENGTH characters of row ROW from COLUMN (blanks where the row
# ends early).
e2e_cell() {
    local text
    text=$(e2e_row "$1")
    text=$(printf '%-80s' "$text")
    printf '%s\n' "${text:$(($2 - 1)):$3}"
}

# e2e_wait_cell_matches ROW COLUMN LENGTH REGEX [SECONDS]: wait until those cells match the
# extended regular expression.
e2e_wait_cell_matches() {
    local row=$1 column=$2 length=$3 pattern=$4 limit=${5:-$E2E_TIMEOUT} tries
    tries=$(( limit * 10 ))
    while (( tries-- > 0 )); do
        e2e_cell "$row" "$column" "$length" | grep -Eq -- "$pattern" && return 0
        sleep 0.1
    done
    e2e_fail "row $row, columns $column to $((column + length - 1)) did not match '$pattern' within ${limit}s"
}

# e2e_wait_timer ROW COLUMN [SECONDS]: wait until the running timer whose seven cells
# (" 0:00.0") start at ROW, COLUMN shows one second or more, so a mark made then times at least
# a second.
e2e_wait_timer() {
    e2e_wait_cell_matches "$1" "$2" 7 '^ ?([1-9][0-9]*:[0-9]{2}|0:(0[1-9]|[1-5][0-9]))\.0$' "${3:-}"
}

# e2e_race_screen [LETTER]: from a fresh start, the units question answered (English unless
# LETTER is m) and the race screen entered, its session not yet started.
e2e_race_screen() {
    e2e_units "${1:-i}"
    e2e_type "1"
    e2e_wait_for "9Initiz 10Quit"
}

# e2e_race_begun: from the main menu, the race screen entered and its session started with F9
# and F5, waiting for the leader's first crossing.
e2e_race_begun() {
    e2e_type "1"
    e2e_wait_for "9Initiz 10Quit"
    e2e_keys F9
    e2e_wait_for "5AlStrt"
    e2e_keys F5
    e2e_wait_gone "AlStrt"
}

# e2e_race_started: the same from a fresh start, English units.
e2e_race_started() {
    e2e_units i
    e2e_race_begun
}

# e2e_race_round LAP: one round on the race screen (rows from 5 for lap 1): F1, F2 and F3, each
# once its kart's running timer shows a second (so every lap and split lasts more than the
# second below which no split is closed), each lap entry and the split behind it shown before
# the next press.
e2e_race_round() {
    local lap=$1 row=$((4 + $1)) split=' 0:0[1-9]\.[0-9]'
    e2e_wait_timer "$row" 6
    e2e_keys F1
    e2e_wait_row_starts "$row" "  $lap   0:0"
    e2e_wait_timer "$row" 21
    e2e_keys F2
    e2e_wait_cell_matches "$row" 32 13 "^  $lap  $split \$"
    e2e_wait_cell_matches "$row" 21 7 "^$split\$"
    e2e_wait_timer "$row" 53
    e2e_keys F3
    e2e_wait_cell_matches "$row" 64 13 "^  $lap  $split \$"
    e2e_wait_cell_matches "$row" 53 7 "^$split\$"
}

# e2e_input_mark, then e2e_wait_input_read [SECONDS]: wait until the program has read input
# from its terminal since the mark (for keys typed while the screen shows nothing of them, as
# behind the notice of a terminal that is too small).
E2E_INPUT_MARK=0
_e2e_read_bytes() {
    local pid
    pid=$(e2e_program_pid) || return 1
    awk '$1 == "rchar:" { print $2 }' "/proc/$pid/io" 2>/dev/null
}
e2e_input_mark() {
    E2E_INPUT_MARK=$(_e2e_read_bytes) || e2e_fail "no running program to watch"
}
e2e_wait_input_read() {
    local limit=${1:-$E2E_TIMEOUT} tries now
    tries=$(( limit * 10 ))
    while (( tries-- > 0 )); do
        now=$(_e2e_read_bytes)
        [ -n "$now" ] && (( now > E2E_INPUT_MARK )) && return 0
        sleep 0.1
    done
    e2e_fail "the program read no input within ${limit}s"
}

# e2e_blanks N: N blanks.
e2e_blanks() { printf '%*s' "$1" ''; }

# e2e_save NAME: key 8 at the main menu, the file name, back to the menu; prints the file's path.
e2e_save() {
    e2e_type "8"
    e2e_wait_row 10 "  TYPE IN THE COMPLETE FILE NAME, 'name.suf'?"
    e2e_type "$1"
    e2e_keys Enter
    e2e_wait_gone "TYPE IN THE COMPLETE FILE NAME"
    e2e_wait_for "PRESS KEY TO SELECT"
    local file="$E2E_DIR/$1"
    [ -f "$file" ] || e2e_fail "no report file $1"
    printf '%s\n' "$file"
}

# e2e_check_crlf FILE [LINES]: every line of FILE (LINES of them, when given) ends with CR LF.
e2e_check_crlf() {
    local file=$1 lines crlf
    lines=$(wc -l <"$file")
    crlf=$(grep -c $'\r$' "$file")
    [ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] || e2e_fail "only $crlf of $lines lines of $file end with CR LF"
    [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || e2e_fail "$file does not end with CR LF"
    [ -z "${2:-}" ] || [ "$lines" -eq "$2" ] || e2e_fail "$file has $lines lines, not $2"
}

# e2e_quit: Escape and y at the main menu; the program must end with status 0.
e2e_quit() {
    e2e_keys Escape
    e2e_wait_row 11 "  Really want to quit (Y/N)?"
    e2e_type "y"
    e2e_keys Enter
    local status
    status=$(e2e_wait_exit)
    [ "$status" = 0 ] || e2e_fail "exit status $status, not 0"
}

# e2e_wait_gone TEXT [SECONDS]: wait until TEXT no longer shows.
e2e_wait_gone() {
    local text=$1 limit=${2:-$E2E_TIMEOUT} tries
    tries=$(( limit * 10 ))
    while (( tries-- > 0 )); do
        e2e_screen | grep -qF -- "$text" || return 0
        sleep 0.1
    done
    e2e_fail "'$text' was still shown after ${limit}s"
}

# e2e_resize COLUMNS ROWS: change the size of the pane (the program gets SIGWINCH).
e2e_resize() {
    _e2e_tmux resize-window -t "$E2E_TARGET" -x "$1" -y "$2" || e2e_fail "resize to $1x$2"
}

# e2e_program_pid: the process id of the running program.
e2e_program_pid() {
    e2e_running && cat "$E2E_ROOT/pid" 2>/dev/null
}

# e2e_signal SIGNAL: send SIGNAL (TERM, HUP, ...) to the running program.
e2e_signal() {
    local pid
    pid=$(e2e_program_pid)
    [ -n "$pid" ] || e2e_fail "no running program to send SIG$1 to"
    kill -s "$1" "$pid" || e2e_fail "kill -s $1 $pid"
}

# e2e_running: true while the program has not ended.
e2e_running() {
    [ ! -e "$E2E_ROOT/status" ]
}

# e2e_wait_exit [SECONDS]: wait for the program to end and print its exit status.
e2e_wait_exit() {
    local limit=${1:-$E2E_TIMEOUT} tries
    tries=$(( limit * 10 ))
    while (( tries-- > 0 )); do
        if [ -e "$E2E_ROOT/status" ]; then
            cat "$E2E_ROOT/status"
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "the program did not end within ${limit}s"
}

# e2e_stty: the terminal modes found after the program ended (stty -a).
e2e_stty() {
    cat "$E2E_ROOT/stty" 2>/dev/null
}

# e2e_fail MSG: show the screen and end the test with a failure.
e2e_fail() {
    {
        echo "FAIL: $1"
        if [ -n "$E2E_SOCKET" ]; then
            echo "----- screen (80x25) -----"
            e2e_screen 2>/dev/null | cat -n
            echo "----- cursor: $(e2e_cursor 2>/dev/null) -----"
        fi
    } >&2
    exit 1
}

# e2e_stop: end the tmux server and remove the folder (also run by the EXIT trap).
e2e_stop() {
    if [ -n "$E2E_SOCKET" ]; then
        _e2e_tmux kill-server >/dev/null 2>&1
        E2E_SOCKET=""
    fi
    if [ -n "$E2E_ROOT" ] && [ -d "$E2E_ROOT" ]; then
        rm -rf -- "$E2E_ROOT"
    fi
    E2E_ROOT=""
    E2E_DIR=""
}

# e2e_screen_attrs: the 25 rows with their attributes and colours as escape sequences.
e2e_screen_attrs() {
    _e2e_tmux capture-pane -e -p -t "$E2E_TARGET"
}

# e2e_pane_size: the size of the pane as COLUMNSxROWS.
e2e_pane_size() {
    _e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_width}x#{pane_height}'
}

# e2e_pane_tty: the terminal device of the pane.
e2e_pane_tty() {
    _e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_tty}'
}

# e2e_log_output FILE: from now on, append every byte the program writes to the pane to FILE.
e2e_log_output() {
    _e2e_tmux pipe-pane -O -t "$E2E_TARGET" "cat >>$(printf '%q' "$1")" || e2e_fail "pipe-pane"
}

# e2e_wait_until COMMAND [ARG...]: wait until COMMAND succeeds; fails after E2E_TIMEOUT seconds.
e2e_wait_until() {
    local tries=$((E2E_TIMEOUT * 10))
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# e2e_units LETTER: the units question answered (m or i), up to the main menu.
e2e_units() {
    e2e_wait_for "ENTER 'm' FOR METRIC"
    e2e_type "$1"
    e2e_keys Enter
    e2e_wait_for "PRESS KEY TO SELECT"
}

# e2e_team_drivers MINUTES NAME...: from the main menu, the session length set (key 6) and the
# team's rules opened (key 4) with the drivers named in their order; ends on the rules' menu.
e2e_team_drivers() {
    local minutes=$1 name list="" n=0
    shift
    e2e_type "6"
    e2e_wait_for "Enter race duration in minutes"
    e2e_type "$minutes"
    e2e_keys Enter
    e2e_wait_for "PRESS KEY TO SELECT"
    e2e_type "4"
    e2e_wait_for "TEAM RULES OF THE OWN KART"
    e2e_type "1"
    for name in "$@"; do
        e2e_wait_for "Enter alone when there are no more"
        e2e_type "$name"
        e2e_keys Enter
        list+="${list:+, }$name"
        n=$((n + 1))
    done
    e2e_wait_for "Driver $((n + 1)) (Enter alone"
    e2e_keys Enter
    e2e_wait_for "Drivers            $list"
}

# e2e_team_stops MINUTES COUNT: on the team's rules' menu, the shortest pit stop and the
# compulsory stops set; then back to the main menu (9).
e2e_team_stops() {
    e2e_type "3"
    e2e_wait_for "Shortest pit stop in minutes"
    e2e_type "$1"
    e2e_keys Enter
    e2e_type "4"
    e2e_wait_for "Compulsory pit stops"
    e2e_type "$2"
    e2e_keys Enter
    e2e_wait_for "Compulsory stops   $2"
    e2e_type "9"
    e2e_wait_for "PRESS KEY TO SELECT"
}

# e2e_race_offered_back LAPS: the next start's question names a race session with LAPS laps that
# was not closed.
e2e_race_offered_back() {
    e2e_wait_for "Bring it back (Y/N)?"
    e2e_screen | grep -qE "^  A race session of [0-9]{2}-[0-9]{2}-[0-9]{4} [0-9:]{8} with $1 laps was not closed\.\$" ||
        e2e_fail "the question does not name the race and its $1 laps"
}

# e2e_read_report FILE, then e2e_match_line N REGEX: line N of the report (its CRs left out)
# matches REGEX.
E2E_REPORT=''
e2e_read_report() { E2E_REPORT=$(tr -d '\r' <"$1"); }
e2e_match_line() {
    local text
    text=$(sed -n "${1}p" <<<"$E2E_REPORT")
    grep -Eq -- "$2" <<<"$text" || e2e_fail "line $1 is '$text'"
}

# e2e_held_clock FOLDER: a clock libfaketime holds still, read from FOLDER/clock on every call
# (FAKETIME_NO_CACHE=1, an absolute time without "@"), so the program's clock moves only when
# the script moves it; the monotonic and boot-time clocks follow it too. Ends the test as
# skipped (e2e_skip) where faketime or its library is missing. Sets E2E_CLOCKED, the command
# words that start a program on that clock (TZ=UTC), and defines e2e_set_clock HH:MM:SS (a time
# of 23 December 2026; the file is replaced whole, so the library never reads half a time).
e2e_held_clock() {
    command -v faketime >/dev/null 2>&1 || e2e_skip "faketime is not installed"
    local preload
    # The library the faketime command preloads (the loader expands a $LIB in it).
    preload=$(faketime -f "+0" sh -c 'printf %s "$LD_PRELOAD"')
    [ -n "$preload" ] || e2e_skip "no libfaketime to preload"
    E2E_CLOCK_FILE=$1/clock
    # A program built with the address sanitizer refuses a library preloaded before its
    # runtime unless told that the order is meant.
    E2E_CLOCKED=("$(command -v env)" LD_PRELOAD="$preload" FAKETIME_NO_CACHE=1
        FAKETIME_TIMESTAMP_FILE="$E2E_CLOCK_FILE" TZ=UTC
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
}
e2e_set_clock() {
    printf '2026-12-23 %s\n' "$1" >"$E2E_CLOCK_FILE.tmp" && mv "$E2E_CLOCK_FILE.tmp" "$E2E_CLOCK_FILE" ||
        e2e_fail "cannot write the clock file"
}
