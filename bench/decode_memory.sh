#!/bin/sh
# Memory of `korvan decode --stats -` over a trace of 1,000 commands and one of COMMANDS
# (default 1,000,000: about 18 million lines, 250 MB), streamed through a pipe as a sender
# would write it, so nothing is stored on disk: the peak RSS of each run from /usr/bin/time.
# decode reads the trace as a stream and counts pulse widths in a table of distinct widths,
# so the peak should not grow with the trace's length.
#
#   bench/decode_memory.sh [path/to/korvan] [commands]
set -eu
korvan=${1:-build/release/korvan}
commands=${2:-1000000}

# COUNT commands "device 7 on", one every 200 ms, each pulse 0..2 us off its nominal width.
trace() {
    awk -v n="$1" 'BEGIN {
        print "# korvan port trace 1"
        split("1 0 2 0 2 0 2 0 2 0 2 0 2 0 2 0 4 0", value, " ")
        split("0 50000 51000 52000 53000 54000 55000 56000 57000 58000 59000 60000 61000 62000 63000 64000 104000 154000", at, " ")
        for (i = 0; i < n; ++i)
            for (k = 1; k <= 18; ++k)
                printf "%.0f %d\n", i * 200000 + at[k] + (k > 1 ? (i + k) % 3 : 0), value[k]
    }'
}

peak_kib() {
    trace "$1" | /usr/bin/time -f %M "$korvan" decode --stats - 2>&1 >/dev/null | tail -1
}

echo "korvan decode --stats -: peak RSS $(peak_kib 1000) KiB (1000 commands), $(peak_kib "$commands") KiB ($commands commands)"
