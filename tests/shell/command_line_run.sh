# The real program's command line and standard streams: what goes to which stream and the
# exit status, for the options, bad words, and input or output that is not a terminal.
# Usage: bash command_line_run.sh path/to/torvanex VERSION
set -u
[ $# -eq 2 ] || { echo "usage: $0 path/to/torvanex VERSION" >&2; exit 2; }
bin=$1 version=$2
work=$(mktemp -d -t tvx-cli.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
export bin work
failures=0

# check_status NAME GOT WANT; check_text NAME WHAT FILE TEXT: FILE holds exactly TEXT.
fail() { echo "FAIL: $1" >&2; failures=$((failures + 1)); }
check_status() { [ "$2" = "$3" ] || fail "$1: exit status $2, not $3"; }
check_text() {
    local got
    got=$(cat "$3"; echo .)  # the dot keeps trailing line ends
    [ "$got" = "$4." ] || fail "$1: $2 reads '$(cat "$3")', not '$4'"
}

# words NAME WORD STATUS STDOUT STDERR: the program given WORD, with standard input at end of
# file and standard output a pipe (these answer without a terminal).
words() {
    timeout 10 bash -c 'set -o pipefail; "$bin" "$1" </dev/null 2>"$work/err" | cat >"$work/out"' _ "$2"
    check_status "$1" $? "$3"
    check_text "$1" stdout "$work/out" "$4"
    check_text "$1" stderr "$work/err" "$5"
}
nl=$'\n'
hint="Try 'torvanex --help'.$nl"
words --version --version 0 "torvanex $version$nl" ""
words -V -V 0 "torvanex $version$nl" ""
words "unknown long" --bogus 2 "" "torvanex: unknown option '--bogus'$nl$hint"
words "unknown short" -x 2 "" "torvanex: unknown option '-x'$nl$hint"
words "stray argument" race.txt 2 "" "torvanex: unexpected argument 'race.txt'$nl$hint"

for words in --help -h; do
    timeout 10 bash -c 'set -o pipefail; "$bin" "$1" </dev/null 2>"$work/err" | cat >"$work/out"' _ "$words"
    check_status "$words" $? 0
    [ "$(head -n 1 "$work/out")" = "Usage: torvanex [OPTION]" ] || fail "$words: first line '$(head -n 1 "$work/out")'"
    grep -q -- "-V, --version" "$work/out" || fail "$words: the usage names no --version"
    grep -q "man torvanex" "$work/out" || fail "$words: the usage does not point to the manual page"
    check_text "$words" stderr "$work/err" ""
done

# The commands on kept sessions answer without a terminal, from the state folder only.
# kept NAME STATUS STDOUT STDERR WORD...: the program given the words, XDG_STATE_HOME in $work.
kept() {
    local name=$1 status=$2 out=$3 err=$4
    shift 4
    XDG_STATE_HOME=$work/state timeout 10 "$bin" "$@" </dev/null >"$work/out" 2>"$work/err"
    check_status "$name" $? "$status"
    check_text "$name" stdout "$work/out" "$out"
    check_text "$name" stderr "$work/err" "$err"
}
kept "--sessions, none kept" 0 "No sessions are kept in $work/state/torvanex.$nl" "" --sessions
[ ! -e "$work/state" ] || fail "--sessions made the state folder"
kept "--report, one word" 2 "" "torvanex: option '--report' needs SESSION FILE$nl$hint" --report x
kept "--csv, a path for a session" 2 "" \
    "torvanex: '../x' is not a session identifier; 'torvanex --sessions' lists them$nl" --csv ../x "$work/x.csv"
kept "--report, no such session" 1 "" \
    "torvanex: no session 2026-12-23_14-30-15 is kept in $work/state/torvanex$nl" \
    --report 2026-12-23_14-30-15 "$work/r.txt"

# Output that cannot be written is a failure, said on standard error.
timeout 10 "$bin" --version >/dev/full 2>"$work/err"
check_status "--version >/dev/full" $? 1
grep -q "^torvanex: cannot write to standard output" "$work/err" || fail "--version >/dev/full: stderr '$(cat "$work/err")'"

# So is a file that grows past the size limit (ulimit -f): the write fails, the program is not
# killed by SIGXFSZ.
(ulimit -f 1; exec timeout 10 "$bin" --help >"$work/big" 2>"$work/err")
check_status "--help past ulimit -f 1" $? 1
grep -q "^torvanex: cannot write to standard output (File too large)" "$work/err" ||
    fail "--help past ulimit -f 1: stderr '$(cat "$work/err")'"

# A reader that has gone (a pipe closed by head) ends the output with status 1 and no word.
(sleep 0.3; exec "$bin" --help 2>"$work/err") | true
check_status "--help | (closed)" "${PIPESTATUS[0]}" 1
check_text "--help | (closed)" stderr "$work/err" ""

# Without a terminal on standard input or output the screen never starts: a line on stderr,
# status 2, and nothing written to the terminal that is there.
# untermed NAME COMMAND MESSAGE: COMMAND run on a pseudo-terminal with one stream taken away.
untermed() {
    : >"$work/file"
    SHELL=/bin/bash timeout 10 script -qec "{ $2; } 2>\"\$work/err\"" /dev/null >"$work/screen" </dev/null
    check_status "$1" $? 2
    check_text "$1" stderr "$work/err" "$3$nl"
    check_text "$1" "the terminal" "$work/screen" ""
    check_text "$1" "the output file" "$work/file" ""
}
no_input="torvanex: standard input is not a terminal (the timer reads its keys from one)"
no_output="torvanex: standard output is not a terminal (the timer shows its screen on one)"
untermed "input at end of file" '"$bin" </dev/null' "$no_input"
untermed "input a pipe that ends" 'printf 1 | "$bin"' "$no_input"
untermed "output to a file" '"$bin" >"$work/file"' "$no_output"
untermed "output a pipe" 'set -o pipefail; "$bin" | cat >"$work/file"' "$no_output"

((failures == 0)) || exit 1
echo "command line: passed"
