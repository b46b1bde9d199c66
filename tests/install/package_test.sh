# cpack -G DEB makes torvanex_VERSION_ARCH.deb holding only the program, its manual page, its
# copyright and changelog, with its control fields and the libraries it needs computed, built
# hardened, and clean for lintian where it is installed; the packaged program runs.
# Usage: bash package_test.sh path/to/cpack BUILD_DIR VERSION
set -u
[ $# -eq 3 ] || { echo "usage: $0 path/to/cpack BUILD_DIR VERSION" >&2; exit 2; }
cpack=$1 build=$2 version=$3
for tool in dpkg dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (dpkg-dev, file)" >&2; exit 77; }
done
work=$(mktemp -d -t tvx-package.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
failed=0
fail() { echo "FAIL: $1" >&2; failed=1; }

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; echo "FAIL: cpack" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb="$work/torvanex_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work" >&2; echo "FAIL: no package $deb" >&2; exit 1; }

# Contents: the program, the manual page, the copyright and the changelog, in the folders
# that hold them.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ "$files" =~ ^"./usr/bin/torvanex"$'\n'"./usr/share/doc/torvanex/changelog.gz"$'\n'"./usr/share/doc/torvanex/copyright"$'\n'"./usr/share/man/man1/torvanex.1"(\.gz)?$ ]] ||
    fail "files in the package:"$'\n'"$files"
folders=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ { print $6 }' | grep -Ev '^\./usr/((bin|share(/man(/man1)?|/doc(/torvanex)?)?)/)?$')
[ -z "$folders" ] || fail "unexpected folders in the package:"$'\n'"$folders"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = torvanex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
grep -Eq '@example\.(org|com|net)>$' <<<"$(field Maintainer)" && fail "Maintainer is a placeholder"
[[ "$(field Homepage)" =~ ^https:// ]] || fail "Homepage: $(field Homepage)"
description=$(field Description)
[ -n "$(head -n 1 <<<"$description")" ] && [ "$(wc -l <<<"$description")" -gt 1 ] ||
    fail "Description needs a summary and a long text: $description"
awk 'length > 80 { exit 1 }' <<<"$description" || fail "Description has lines over 80 columns"
depends=$(field Depends)
for library in libc6 'libstdc\+\+6' 'lib(ncursesw?|tinfo)6'; do
    grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# The program in it runs and is stripped, as Debian ships programs.
dpkg-deb -x "$deb" "$work/root"
shown=$("$work/root/usr/bin/torvanex" --version </dev/null 2>&1)
[ "$shown" = "torvanex $version" ] || fail "packaged torvanex --version printed '$shown'"
file -b "$work/root/usr/bin/torvanex" | grep -q ", stripped" || fail "the program is not stripped"

# The changelog's newest entry is this version, and the copyright is machine-readable.
newest=$(zcat "$work/root/usr/share/doc/torvanex/changelog.gz" | head -n 1)
[[ "$newest" == "torvanex ($version) "* ]] || fail "the changelog's newest entry is '$newest'"
head -n 1 "$work/root/usr/share/doc/torvanex/copyright" |
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"

# Built with the hardening flags: relro and now, stack protector, fortified calls.
if command -v readelf >/dev/null; then
    readelf -d "$work/root/usr/bin/torvanex" | grep -q 'FLAGS.*\bNOW\b' || fail "not linked with -z now"
    readelf -lW "$work/root/usr/bin/torvanex" | grep -q GNU_RELRO || fail "not linked with -z relro"
    syms=$(readelf --dyn-syms -W "$work/root/usr/bin/torvanex")
    grep -q __stack_chk_fail <<<"$syms" || fail "built without the stack protector"
    grep -E '__[a-z_]+_chk' <<<"$syms" | grep -qv __stack_chk_fail ||
        fail "built without fortified functions"
fi
# Control-flow protection on x86: each of the program's functions begins with an endbr64
# landing pad (a build without it has only the two or so of the C runtime's start-up code).
if [ "$arch" = amd64 ] && command -v objdump >/dev/null; then
    pads=$(objdump -d "$work/root/usr/bin/torvanex" | grep -c endbr64)
    ((pads > 500)) || fail "built without control-flow protection: $pads endbr64 landing pads"
fi

# lintian, where installed, finds neither an error nor a warning.
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
        fail "lintian:"$'\n'"$(cat "$work/lintian")"
else
    echo "note: lintian is not installed; the package was not checked with it" >&2
fi

((failed == 0)) && echo "package: passed"
exit "$failed"
