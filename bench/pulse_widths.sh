#!/bin/sh
# Pulse width accuracy on the real clock: "Select all" ON to the `none` backend with a text
# trace, measured by `korvan decode --stats`, first on an idle machine, then with a busy
# loop on every core. The busy loops end by themselves after LOAD_SECONDS at the latest.
#
#   bench/pulse_widths.sh [path/to/korvan] [runs]
#
# Each measurement is preceded by the machine's own clock gaps (port_clock_gaps_bench from
# the same build), which bound what any sender can reach on it.
set -eu
korvan=${1:-build/release/korvan}
gaps=$(dirname "$korvan")/bench/port_clock_gaps_bench
runs=${2:-3}
LOAD_SECONDS=${LOAD_SECONDS:-60}
work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
export XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

measure() {
    if [ -x "$gaps" ]; then "$gaps" 2000; fi
    i=1
    while [ "$i" -le "$runs" ]; do
        # 3: a command disturbed on both tries, which the widths below show.
        "$korvan" send all on --port none --trace "$work/t$i.txt" >/dev/null || [ $? -eq 3 ]
        i=$((i + 1))
    done
    # All runs together, so p99 and max cover every pulse measured.
    i=1; offset=0
    : > "$work/all.txt"
    echo "# korvan port trace 1" >> "$work/all.txt"
    while [ "$i" -le "$runs" ]; do
        awk -v off="$offset" '!/^#/ { print $1 + off, $2 }' "$work/t$i.txt" >> "$work/all.txt"
        offset=$((offset + 10000000))
        i=$((i + 1))
    done
    # The widths are those of the frames the receiver accepted: count the rejected ones too.
    "$korvan" decode --stats "$work/all.txt" >"$work/decoded.txt" || true
    echo "rejected pulses: $(grep -c ' rejected: ' "$work/decoded.txt" || true)"
    sed -n '/^pulse/,$p' "$work/decoded.txt"
    rm -f "$work"/t*.txt
}

echo "== idle ($runs runs of 'korvan send all on --port none --trace')"
measure

cores=$(nproc)
echo "== busy loop on each of $cores cores"
n=0
while [ "$n" -lt "$cores" ]; do
    timeout "$LOAD_SECONDS" sh -c 'while :; do :; done' &
    pids="$pids $!"
    n=$((n + 1))
done
sleep 1
measure
