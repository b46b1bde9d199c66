# cmake --install puts the program into bin/, its manual page into share/man/man1/ and its
# copyright and changelog into share/doc/torvanex/, under the prefix given and below DESTDIR,
# and nothing else; the installed program runs.
# Usage: bash install_test.sh path/to/cmake BUILD_DIR VERSION
set -u
[ $# -eq 3 ] || { echo "usage: $0 path/to/cmake BUILD_DIR VERSION" >&2; exit 2; }
cmake=$1 build=$2 version=$3
work=$(mktemp -d -t tvx-install.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
failed=0
fail() { echo "FAIL: $1" >&2; failed=1; }

# check_tree ROOT PREFIX: ROOT holds exactly the program, the manual page, the copyright and
# the changelog under PREFIX.
check_tree() {
    local root=$1 prefix=${2#/} files
    prefix=${prefix:+$prefix/}
    files=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
    if ! [[ "$files" =~ ^"${prefix}bin/torvanex"$'\n'"${prefix}share/doc/torvanex/changelog"(\.gz)?$'\n'"${prefix}share/doc/torvanex/copyright"$'\n'"${prefix}share/man/man1/torvanex.1"(\.gz)?$ ]]; then
        fail "files installed into $root:"$'\n'"$files"
        return
    fi
    local program="$root/${prefix}bin/torvanex"
    [ "$(stat -c %a "$program")" = 755 ] || fail "$program has mode $(stat -c %a "$program")"
    local shown
    shown=$("$program" --version </dev/null 2>&1)
    [ "$shown" = "torvanex $version" ] || fail "installed torvanex --version printed '$shown'"
    local page="$root/${prefix}share/man/man1/torvanex.1"
    if [ -e "$page.gz" ]; then
        gzip -t "$page.gz" || fail "$page.gz is not a sound gzip file"
        page="$page.gz"
    fi
    zcat -f "$page" | grep -q "^\.TH TORVANEX 1 " || fail "$page is not the manual page"
}

DESTDIR="$work/dest" "$cmake" --install "$build" --prefix /usr >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "install with DESTDIR"; }
check_tree "$work/dest" /usr

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "install with --prefix"; }
check_tree "$work/prefix" ""

((failed == 0)) && echo "install: passed"
exit "$failed"
