#!/usr/bin/env bash
# The sender's own timing check under stress, on the real clock and the `none` backend with
# a text trace: RUNS runs each of `send 9999 on` (a long count train) and `send all on`
# with a busy loop on every core, then the stop trials (tests/faults/stop-trials) with
# STOP_TRIALS trials. For each kind it counts
#   rejected   commands whose first try the receiver model (`korvan decode` of the trace)
#              rejected;
#   second try commands the sender itself judged disturbed and sent once more (its report
#              on stderr) and that went out in time then;
#   failed     commands reported failed (disturbed on both tries);
#   lies       commands reported delivered of which decode accepted no frame: the goal is 0.
#
#   bench/send_checks.sh [path/to/korvan] [RUNS [STOP_TRIALS]]
#
# Prints one line per kind: "KIND: rejected R, second try S, failed F, lies L in N commands".
set -euo pipefail
korvan=$(realpath "${1:-build/release/korvan}")
runs=${2:-20}
stop_trials=${3:-50}
here=$(cd "$(dirname "$0")/.." && pwd)
LOAD_SECONDS=${LOAD_SECONDS:-400}
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config

# Busy loops that end by themselves after LOAD_SECONDS at the latest.
for _ in $(seq "$(nproc)"); do
    timeout "$LOAD_SECONDS" sh -c 'while :; do :; done' &
    pids+=($!)
done

# measure KIND DEVICE|all: RUNS runs, each decoded on its own.
measure() {
    local kind=$1 what=$2 i rejected=0 second=0 failed=0 lies=0 commands=0 device
    for i in $(seq "$runs"); do
        rm -rf "$XDG_STATE_HOME"
        local status=0
        "$korvan" send "$what" on --port none --trace "$work/t.txt" >"$work/out.txt" 2>"$work/err.txt" || status=$?
        [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || { echo "$kind: run $i ended with $status" >&2; exit 1; }
        "$korvan" decode "$work/t.txt" >"$work/decoded.txt" 2>&1 || true
        rejected=$((rejected + $(grep -c 'rejected' "$work/decoded.txt" || true)))
        failed=$((failed + $(grep -c 'NOT sent: timing disturbed' "$work/err.txt" || true)))
        local retried
        retried=$(sed -n '/NOT sent/d; s/.*; \([0-9]*\) on the second try.*/\1/p; s/.*; on the second try.*/1/p' "$work/err.txt")
        second=$((second + ${retried:-0}))
        while read -r device; do
            commands=$((commands + 1))
            grep -q " device $device on\$" "$work/decoded.txt" || lies=$((lies + 1))
        done < <(sed -n 's/^.* device=\([0-9]*\) .* outcome="simulated"$/\1/p' "$XDG_STATE_HOME/korvan/commands.log")
        commands=$((commands + $(grep -c 'outcome="failed' "$XDG_STATE_HOME/korvan/commands.log" || true)))
    done
    echo "$kind: rejected $rejected, second try $second, failed $failed, lies $lies in $commands commands ($runs runs, $(nproc) busy loops)"
}

measure "send 9999 on, busy" 9999
measure "send all on, busy" all
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
pids=()
"$here/tests/faults/stop-trials" "$korvan" "$work/stop" "$stop_trials"
