# Runs a test program whole as the unprivileged user nobody, so that the checks of what
# permission bits refuse an ordinary user (which skip under root, whom the bits do not stop)
# run for real when the tests run as root, as they do in CI. The program is copied into a
# fresh folder of nobody's, which is also its working folder and HOME; its temporary folders go
# where the tests' own run puts them (TMPDIR, or /tmp), which must let nobody write too.
#
# Usage: bash as_unprivileged_user.sh PROGRAM SOURCE-FOLDER [ARG...]
# Skipped (status 77) when not run as root (the program's own run is then an ordinary user's
# already), without setpriv or the user nobody, or when nobody cannot read the source folder
# the program reads its fixtures from or write in the temporary folder.
set -u
[ $# -ge 2 ] || { echo "usage: $0 PROGRAM SOURCE-FOLDER [ARG...]" >&2; exit 2; }
program=$1 source=$2
shift 2
[ -x "$program" ] || { echo "FAIL: no program at '$program'" >&2; exit 1; }

skip() { echo "SKIP: $1"; exit 77; }
[ "$(id -u)" = 0 ] || skip "not run as root: the program's own run is already unprivileged"
command -v setpriv >/dev/null 2>&1 || skip "no setpriv (Debian's package util-linux)"
user=nobody
id -u "$user" >/dev/null 2>&1 || skip "no user $user"
group=$(id -g "$user")

# No capability is kept: an ordinary user's rights, and no more.
as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups --inh-caps=-all)
"${as_user[@]}" test -r "$source/tests" -a -x "$source/tests" ||
    skip "$user cannot read the source folder $source"
"${as_user[@]}" test -w "${TMPDIR:-/tmp}" -a -x "${TMPDIR:-/tmp}" ||
    skip "$user cannot write in the temporary folder ${TMPDIR:-/tmp}"

work=$(mktemp -d -t tvx-unprivileged.XXXXXX) || { echo "FAIL: no temporary folder" >&2; exit 1; }
trap 'rm -rf -- "$work"' EXIT
chmod 0755 "$work"
mkdir "$work/home"
cp -- "$program" "$work/home/" || { echo "FAIL: cannot copy $program" >&2; exit 1; }
chown -R "$user:$group" "$work/home"
[ "$("${as_user[@]}" id -u)" = "$(id -u "$user")" ] ||
    { echo "FAIL: setpriv did not change the user" >&2; exit 1; }

cd "$work/home" || exit 1
exec env -u XDG_STATE_HOME -u XDG_RUNTIME_DIR HOME="$work/home" \
    "${as_user[@]}" "./$(basename "$program")" "$@"
