# Headless Chromium for the tests of the live page, held open for the DevTools reader
# (devtools_read.py): sourced by a test script.
#   chromium_path        prints the browser's path, or nothing when none is installed
#   chromium_open DIR URL  starts it on URL with its profile in DIR (the reader's folder),
#                        listening for DevTools on 127.0.0.1 only; sets chromium_pid
chromium_path() { command -v chromium || command -v chromium-browser || true; }

chromium_open() {
    local flags=(--headless --disable-gpu --disable-quic --no-first-run
                 --disable-background-networking --disable-component-update --disable-sync
                 --user-data-dir="$1" --remote-debugging-address=127.0.0.1
                 --remote-debugging-port=0)
    [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
    "$(chromium_path)" "${flags[@]}" "$2" >"$1.log" 2>&1 &
    chromium_pid=$!
}
