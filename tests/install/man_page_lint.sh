# The manual page renders without a single warning, from groff and, where installed, mandoc.
# Usage: bash man_page_lint.sh path/to/torvanex.1 VERSION
set -u
[ $# -eq 2 ] || { echo "usage: $0 path/to/torvanex.1 VERSION" >&2; exit 2; }
page=$1 version=$2
[ -s "$page" ] || { echo "FAIL: no manual page at '$page'" >&2; exit 1; }
command -v groff >/dev/null || { echo "SKIP: groff is not installed" >&2; exit 77; }

failed=0
# lint NAME COMMAND...: COMMAND must succeed and print nothing.
lint() {
    local name=$1 output status
    shift
    output=$("$@" 2>&1)
    status=$?
    if [ "$status" -ne 0 ] || [ -n "$output" ]; then
        echo "FAIL: $name (status $status):" >&2
        printf '%s\n' "$output" >&2
        failed=1
    fi
}
lint groff groff -man -ww -z "$page"
if command -v mandoc >/dev/null; then
    lint mandoc mandoc -T lint -W warning "$page"
else
    echo "mandoc is not installed: groff only"
fi
grep -q "^\.TH TORVANEX 1 [^ ]* \"torvanex $version\" " "$page" ||
    { echo "FAIL: the title line does not carry version $version: $(head -n 1 "$page")" >&2; failed=1; }
# Every section the page promises is there.
for section in NAME SYNOPSIS DESCRIPTION KEYS OPTIONS FILES ENVIRONMENT '"EXIT STATUS"' NOTES; do
    grep -qx "\.SH $section" "$page" || { echo "FAIL: no section $section" >&2; failed=1; }
done
exit "$failed"
