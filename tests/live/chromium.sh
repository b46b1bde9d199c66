# Headless Chromium for the tests of the live page, held open for the DevTools reader
# (devtools_read.py): sourced by a test script.
#   chromium_path        prints the browser's path, or nothing when none is installed
#   chromium_or_skip     ends the test as skipped without the browser or python3
#   chromium_open DIR URL  starts it on URL with its profile in DIR (the reader's folder),
#                        listening for DevTools on 127.0.0.1 only; sets chromium_pid
chromium_path() { command -v chromium || command -v chromium-browser || true; }

# chromium_or_skip: ends the test as skipped (status 77) where Chromium, or python3 for the
# DevTools client, is missing.
chromium_or_skip() {
    if [ -z "$(chromium_path)" ]; then
        echo "SKIP: no Chromium on PATH (Debian's package chromium); the page is not tried in a browser"
        exit 77
    fi
    command -v python3 >/dev/null 2>&1 || { echo "SKIP: no python3 for the DevTools client"; exit 77; }
}

chromium_open() {
    local flags=(--headless --disable-gpu --disable-quic --no-first-run
                 --disable-background-networking --disable-component-update --disable-sync
                 --user-data-dir="$1" --remote-debugging-address=127.0.0.1
                 --remote-debugging-port=0)
    [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
    "$(chromium_path)" "${flags[@]}" "$2" >"$1.log" 2>&1 &
    chromium_pid=$!
}
