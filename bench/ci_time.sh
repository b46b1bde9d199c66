#!/usr/bin/env bash
# The time of .ci/run on a clean clone of the committed tree, stage by stage: each command
# .ci/run runs is printed with the seconds it started at and took, then the total and the
# machine's load before and after (the figure depends on what else the machine runs).
#
#   bash bench/ci_time.sh [COMMIT]      (default: HEAD; its log is kept in the clone's folder)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-HEAD}
clone=$(mktemp -d -t tvx-ci-time.XXXXXX)
chmod 0755 "$clone"   # readable by all, as a checkout is, for the tests run as nobody
git clone -q "$here" "$clone/tree"
git -C "$clone/tree" checkout -q "$commit"
log=$clone/run.log
echo "clone: $clone/tree ($(git -C "$clone/tree" log --oneline -1))"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
start=$(date +%s.%N)
status=0
# bash -x marks each command of .ci/run itself with one "+"; every line gets its time.
(cd "$clone/tree" && CI=true bash -x .ci/run 2>&1) |
    perl -MTime::HiRes=time -ne 'BEGIN { $| = 1; $t0 = time } printf "%7.1f %s", time - $t0, $_' \
        >"$log" || status=$?
end=$(date +%s.%N)
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
# The stages: the commands at the top level, without the package check's loop.
grep -E '^ *[0-9.]+ \+ [^+]' "$log" |
    grep -vE '\+ (dpkg-query|grep -q|for p|missing|set -|cd |packages=|\(\(|jobs=|export|local |shift|unset|running\[|declare|trap|[A-Z_]+=)' |
    awk -v end="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" '
        { if (NR > 1) printf "%7.1f s  %s\n", $1 - t, line; t = $1; $1 = ""; line = substr($0, 2) }
        END { printf "%7.1f s  %s\n", end - t, line; printf "total %.0f s, status %d\n", end, '"$status"' }'
echo "log: $log"
exit "$status"
