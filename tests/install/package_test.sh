# cpack -G DEB makes torvanex_VERSION_ARCH.deb holding only the program and its manual page,
# with its control fields and the libraries it needs computed; the packaged program runs.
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

# Contents: the program and the manual page, in the folders that hold them.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ "$files" =~ ^"./usr/bin/torvanex"$'\n'"./usr/share/man/man1/torvanex.1"(\.gz)?$ ]] ||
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

((failed == 0)) && echo "package: passed"
exit "$failed"
