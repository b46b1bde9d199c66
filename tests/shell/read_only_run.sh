# The commands that only read (--sessions, --report, --csv, --serve, --follow) leave the state
# folder as they found it: every name, mode, size, checksum and the folders' change times the
# same after each of them, with journals of the older layout (no finished/ folder, finished
# journals beside the others) that only the timing program moves. Then the same folder made
# unwritable (another user's folder): every session is still listed and read. Listens on
# 127.0.0.1 only; every wait is bounded.
# Usage: bash read_only_run.sh path/to/torvanex FIXTURES_DIR
set -u
[ $# -eq 2 ] || { echo "usage: $0 path/to/torvanex FIXTURES_DIR" >&2; exit 2; }
bin=$1 fixtures=$2
work=$(mktemp -d -t tvx-readonly.XXXXXX)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf -- "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $1" >&2; failures=$((failures + 1)); }

state=$work/state
folder=$state/torvanex
mkdir -p "$folder" "$work/out"
chmod 700 "$folder"
# Three finished sessions of the older layout, and one left unfinished by a lost run.
cp "$fixtures/journal/race.tvj" "$folder/2026-12-23_13-53-30.tvj"
cp "$fixtures/journal/practice.tvj" "$folder/2026-12-23_13-52-40.tvj"
cp "$fixtures/journal/split.tvj" "$folder/2026-12-23_13-53-20.tvj"
head -n 30 "$fixtures/journal/race.tvj" >"$folder/2026-12-23_14-00-00.tvj"
chmod 600 "$folder"/*.tvj
ids=(2026-12-23_13-53-30 2026-12-23_13-52-40 2026-12-23_13-53-20 2026-12-23_14-00-00)

# Every entry under the state folder: its name, type, mode, size, change and modification times
# (which a file made and removed again in a folder moves) and its content's checksum.
snapshot() {
    (cd "$state" && find . -printf '%p %y %m %s %C@ %T@\n' | sort &&
        find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

# unchanged NAME COMMAND...: COMMAND (its streams in $work/out/NAME.*) leaves the folder as it was.
unchanged() {
    local name=$1
    shift
    local before
    before=$(snapshot)
    sleep 0.02  # so that a change would show in the times
    XDG_STATE_HOME=$state timeout 10 "$@" >"$work/out/$name.out" 2>"$work/out/$name.err" </dev/null
    status=$?
    [ "$before" = "$(snapshot)" ] || fail "$name changed the state folder:$(diff <(echo "$before") <(snapshot))"
}

unchanged sessions "$bin" --sessions
[ "$status" = 0 ] || fail "--sessions: status $status"
for id in "${ids[@]}"; do
    grep -q "^$id " "$work/out/sessions.out" || fail "--sessions does not list $id"
done
unchanged report "$bin" --report 2026-12-23_13-53-30 "$work/out/race.txt"
[ "$status" = 0 ] || fail "--report: status $status $(cat "$work/out/report.err")"
cmp -s "$work/out/race.txt" "$fixtures/journal/race.report.txt" || fail "--report: not the report"
unchanged csv "$bin" --csv 2026-12-23_13-52-40 -
[ "$status" = 0 ] || fail "--csv: status $status $(cat "$work/out/csv.err")"
cmp -s "$work/out/csv.out" "$fixtures/journal/practice.csv" || fail "--csv: not the laps"
unchanged csv-unfinished "$bin" --csv 2026-12-23_14-00-00 "$work/out/unfinished.csv"
[ "$status" = 0 ] || fail "--csv of the unfinished one: status $status"

# --follow on a terminal: it looks for the session and waits; ended from outside once its
# screen names the session (waited for, not timed: a loaded machine may take seconds to start it).
# The terminal is set here, 80 x 25 of a known type, so that what the test runs under (no TERM,
# a small LINES) cannot change the screen.
before=$(snapshot)
env -u LINES -u COLUMNS TERM=xterm XDG_STATE_HOME="$state" \
    script -qec "stty rows 25 cols 80; exec timeout 30 $bin --follow 2026-12-23_14-00-00" /dev/null \
    >"$work/out/follow.out" 2>"$work/out/follow.err" </dev/null &
follow_pid=$!
pids+=("$follow_pid")
for _ in $(seq 300); do
    grep -q "2026-12-23_14-00-00" "$work/out/follow.out" && break
    kill -0 "$follow_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "2026-12-23_14-00-00" "$work/out/follow.out" ||
    fail "--follow did not follow the session; its screen: $(tail -c 1500 "$work/out/follow.out" | cat -v) $(cat "$work/out/follow.err")"
kill "$follow_pid" 2>/dev/null
wait "$follow_pid" 2>/dev/null
[ "$before" = "$(snapshot)" ] || fail "follow changed the state folder:$(diff <(echo "$before") <(snapshot))"

# http_get PORT PATH: the body of a GET, over bash's own connection.
http_get() {
    exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
    printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$2" >&3
    timeout 5 cat <&3
    exec 3<&- 3>&-
}

# serve_listing NAME: --serve started as `$run` and asked for the sessions, then stopped;
# the answer in $work/out/NAME.json.
serve_listing() {
    local name=$1 url="" port
    XDG_STATE_HOME=$state $run "$bin" --serve --listen 127.0.0.1:0 \
        >"$work/out/$name.out" 2>"$work/out/$name.err" </dev/null &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 50); do
        url=$(head -n 1 "$work/out/$name.out")
        [ -n "$url" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$url" ]; then
        fail "$name: --serve did not start: $(cat "$work/out/$name.err")"
        return
    fi
    port=${url##*:}
    port=${port%/}
    http_get "$port" /api/sessions >"$work/out/$name.json"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    for id in "${ids[@]}"; do
        grep -q "\"$id\"" "$work/out/$name.json" || fail "$name: /api/sessions has no $id"
    done
}
before=$(snapshot)
run=""
serve_listing serve
[ "$before" = "$(snapshot)" ] || fail "--serve changed the state folder:$(diff <(echo "$before") <(snapshot))"

# --serve started before any session was kept makes no folder, and lists the sessions once
# the timing program has made the folder and a journal in it.
fresh=$work/fresh
XDG_STATE_HOME=$fresh "$bin" --serve --listen 127.0.0.1:0 >"$work/out/fresh.out" 2>"$work/out/fresh.err" </dev/null &
pid=$!
pids+=("$pid")
url=""
for _ in $(seq 50); do
    url=$(head -n 1 "$work/out/fresh.out")
    [ -n "$url" ] && break
    sleep 0.1
done
if [ -z "$url" ]; then
    fail "--serve without a state folder did not start: $(cat "$work/out/fresh.err")"
else
    [ ! -e "$fresh" ] || fail "--serve made the state folder"
    mkdir -p "$fresh/torvanex"
    cp "$fixtures/journal/race.tvj" "$fresh/torvanex/2026-12-23_13-53-30.tvj"
    port=${url##*:}
    port=${port%/}
    seen=""
    for _ in $(seq 50); do
        http_get "$port" /api/sessions | grep -q '"2026-12-23_13-53-30"' && { seen=yes; break; }
        sleep 0.1
    done
    [ -n "$seen" ] || fail "--serve did not list the session of a folder made after it started"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

# The same folder, readable but not writable, as another user's folder is: every session is
# listed and read all the same.
if [ "$(id -u)" = 0 ]; then
    if ! command -v setpriv >/dev/null; then
        echo "SKIP: no setpriv to run as another user" >&2
        exit 77
    fi
    chmod 755 "$work" "$state" "$folder"
    chmod 644 "$folder"/*.tvj
    run="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
else
    chmod 500 "$folder"
    run=""
fi
as_reader() { XDG_STATE_HOME=$state timeout 10 $run "$@" </dev/null; }
before=$(snapshot)
as_reader "$bin" --sessions >"$work/out/ro-sessions.out" 2>"$work/out/ro-sessions.err" ||
    fail "--sessions in a folder that cannot be written: $(cat "$work/out/ro-sessions.err")"
for id in "${ids[@]}"; do
    grep -q "^$id " "$work/out/ro-sessions.out" || fail "unwritable: --sessions does not list $id"
done
as_reader "$bin" --report 2026-12-23_13-53-30 - >"$work/out/ro-race.txt" 2>"$work/out/ro.err" ||
    fail "unwritable: --report: $(cat "$work/out/ro.err")"
cmp -s "$work/out/ro-race.txt" "$fixtures/journal/race.report.txt" || fail "unwritable: --report differs"
as_reader "$bin" --csv 2026-12-23_13-53-20 - >"$work/out/ro-split.csv" 2>"$work/out/ro.err" ||
    fail "unwritable: --csv: $(cat "$work/out/ro.err")"
cmp -s "$work/out/ro-split.csv" "$fixtures/journal/split.csv" || fail "unwritable: --csv differs"
serve_listing ro-serve
[ "$before" = "$(snapshot)" ] || fail "a reader changed the unwritable folder"

[ "$failures" = 0 ] || exit 1
echo "read-only commands: all checks passed"
