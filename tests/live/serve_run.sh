# The real program's --serve as a user starts it: the address on the first line of standard
# output, a QR code only on a terminal, the page answered, a clean end on SIGTERM and SIGINT,
# and a clear line with status 1 for an address that cannot be bound. Listens on 127.0.0.1
# only; every wait is bounded.
# Usage: bash serve_run.sh path/to/torvanex
set -u
[ $# -eq 1 ] || { echo "usage: $0 path/to/torvanex" >&2; exit 2; }
bin=$1
work=$(mktemp -d -t tvx-serve.XXXXXX)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf -- "$work"
}
trap cleanup EXIT
export XDG_STATE_HOME=$work/state
failures=0
fail() { echo "FAIL: $1" >&2; failures=$((failures + 1)); }

# start_serve NAME ARG...: --serve in the background, its streams in $work/NAME.out and .err;
# waits (up to 5 s) for its first line and sets url and pid.
start_serve() {
    local name=$1
    shift
    "$bin" --serve "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
    pid=$!
    pids+=("$pid")
    url=""
    for _ in $(seq 50); do
        url=$(head -n 1 "$work/$name.out")
        [ -n "$url" ] && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# wait_end PID: sets ended to its exit status once it has ended (up to 5 s), or "running".
wait_end() {
    ended=running
    for _ in $(seq 50); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            ended=$?
            return
        fi
        sleep 0.1
    done
}

# http_get PORT PATH: the status line of a GET, over bash's own connection.
http_get() {
    exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
    printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$2" >&3
    timeout 5 head -n 1 <&3 | tr -d '\r'
    exec 3<&- 3>&-
}

start_serve first --listen 127.0.0.1:0 || fail "no address printed: $(cat "$work/first.err")"
[[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/$ ]] || fail "first line '$url'"
port=${BASH_REMATCH[1]:-0}
[ "$(wc -l <"$work/first.out")" = 1 ] || fail "more than the address on a pipe: $(cat "$work/first.out")"
[ "$(http_get "$port" /)" = "HTTP/1.1 200 OK" ] || fail "GET / did not answer 200"
[ "$(http_get "$port" /api/nothing)" = "HTTP/1.1 404 Not Found" ] || fail "no 404"
# It yields to the timing program: ten steps of niceness below the shell that started it.
mine=$(ps -o ni= -p $$ | tr -d ' ')
[ "$(ps -o ni= -p "$pid" | tr -d ' ')" = "$((mine + 10 > 19 ? 19 : mine + 10))" ] ||
    fail "--serve runs at niceness $(ps -o ni= -p "$pid")"

# The same port again: a clear line and status 1.
"$bin" --serve --listen "127.0.0.1:$port" >"$work/again.out" 2>"$work/again.err" </dev/null &
again=$!
pids+=("$again")
wait_end "$again"
[ "$ended" = 1 ] || fail "a port in use did not end with status 1"
[ "$(cat "$work/again.err")" = "torvanex: cannot listen on 127.0.0.1:$port: the port is in use" ] \
    || fail "port in use: '$(cat "$work/again.err")'"
[ ! -s "$work/again.out" ] || fail "a refused start printed an address"

kill -TERM "$pid"
wait_end "$pid"
[ "$ended" = 0 ] || fail "SIGTERM did not end it with status 0"

# An address of no interface of this machine (TEST-NET-1), and words that are no address.
for words in "192.0.2.1:8470|cannot listen on 192.0.2.1:8470: Cannot assign requested address" \
             "localhost:80|'localhost:80' is no listening address" \
             "127.0.0.1:99999|the port is a number from 0 to 65535"; do
    listen=${words%%|*} want=${words#*|}
    timeout 10 "$bin" --serve --listen "$listen" >"$work/bad.out" 2>"$work/bad.err" </dev/null
    st=$?
    [ "$st" = 1 ] || fail "--listen $listen: status $st, not 1"
    grep -qF -- "$want" "$work/bad.err" || fail "--listen $listen: '$(cat "$work/bad.err")'"
done

# --publish takes the URL of an HTTP endpoint only.
timeout 10 "$bin" --serve --listen 127.0.0.1:0 --publish ftp://127.0.0.1/x \
    >"$work/pub.out" 2>"$work/pub.err" </dev/null
st=$?
[ "$st" = 1 ] || fail "--publish ftp://: status $st, not 1"
[ "$(cat "$work/pub.err")" = "torvanex: 'ftp://127.0.0.1/x' is no publish endpoint: give its http:// or https:// URL" ] ||
    fail "--publish ftp://: '$(cat "$work/pub.err")'"

# --listen belongs to --serve.
timeout 10 "$bin" --listen 127.0.0.1:0 </dev/null >"$work/alone.out" 2>"$work/alone.err"
[ $? = 2 ] || fail "--listen alone is no usage error"

# On a terminal the address is followed by its QR code in half blocks; SIGINT ends it.
if command -v script >/dev/null 2>&1; then
    timeout 10 script -qefc "$bin --serve --listen 127.0.0.1:0" "$work/tty.log" >/dev/null 2>&1 </dev/null &
    tty=$!
    pids+=("$tty")
    for _ in $(seq 50); do grep -q '▀' "$work/tty.log" 2>/dev/null && break; sleep 0.1; done
    grep -q '^http://127\.0\.0\.1:[0-9]*/' "$work/tty.log" || fail "no address on the terminal"
    [ "$(grep -c '[▀▄█]' "$work/tty.log")" -ge 10 ] || fail "no QR code on the terminal"
    # The program is the child of script (its shell execs it).
    served=$(pgrep -P "$tty" | head -n 1)
    [ -n "$served" ] && kill -INT "$served"
    wait_end "$tty"
    [ "$ended" = 0 ] || fail "SIGINT did not end it with status 0 ($ended)"
fi

[ "$failures" = 0 ] || exit 1
echo "serve_run: all checks passed"
