#!/bin/sh
# Memory of `korvan status` and `korvan log` over audit logs of 1,000 and of LINES lines
# (default 2,000,000): the peak RSS of each run from /usr/bin/time. Both read the log as a
# stream, so the peak should not grow with the log's length.
#
#   bench/audit_log_memory.sh [path/to/korvan] [lines]
set -eu
korvan=${1:-build/release/korvan}
lines=${2:-2000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# LINES records over devices 0 to 99 and a few origins, one every 10 ms of 2026-12-22.
make_log() {
    awk -v n="$1" 'BEGIN {
        split("panel|all|group pumps|command line", origin, "|")
        for (i = 0; i < n; ++i) {
            ms = i * 10
            printf "2026-12-22T%02d:%02d:%02d.%03dZ device=%d command=%s origin=\"%s\" backend=\"ieee1284:parport0\" user=\"op\" pid=%d outcome=\"sent\"\n",
                int(ms / 3600000) % 24, int(ms / 60000) % 60, int(ms / 1000) % 60, ms % 1000,
                i % 100, (i % 2 ? "on" : "off"), origin[i % 4 + 1], 1000 + i
        }
    }' >"$2"
}

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

make_log 1000 "$work/small.log"
make_log "$lines" "$work/large.log"
echo "log sizes: 1000 lines $(wc -c <"$work/small.log") bytes, $lines lines $(wc -c <"$work/large.log") bytes"
for args in "status" "log --device 7" "log --origin group --since 2026-12-22T12:00Z"; do
    small=$(peak_kib "$korvan" $args --audit-log "$work/small.log")
    large=$(peak_kib "$korvan" $args --audit-log "$work/large.log")
    echo "korvan $args: peak RSS $small KiB (1000 lines), $large KiB ($lines lines)"
done
