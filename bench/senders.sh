#!/usr/bin/env bash
# korvan's pulse train beside two reference senders (bench/reference_sender.cpp: spin only;
# sleep to 100 us before each edge, then spin), all writing the same train to the same kind
# of text trace: RUNS runs of each, by turns, of `send 9999 on` (9 units and 999 tens
# pulses, about 2.2 s of 1 ms steps) on the `none` backend, first on an idle machine, then
# with a busy loop on every core. Each korvan given runs twice a round: as it is (SCHED_FIFO
# where allowed), and without real-time priority (CAP_SYS_NICE dropped with setpriv; only
# when run as root). For every sender it prints one table row:
#   out of window  levels (start, gap, count, end of frame, command) outside the receiver's
#                  acceptance windows, of all measured; a korvan run that retried a command
#                  has more of them, and its `exit 3` runs (disturbed twice) are counted;
#   error          |width - nominal| of every level measured: p99 (nearest rank) and max, us;
#   CPU            user + system time per run, the sender's children (korvan's guardian)
#                  included; and per train sent (a run that retried a command sent two),
#                  beside the sleep-then-spin reference's under the same load.
#
#   bench/senders.sh [RUNS [LABEL=KORVAN...]]   (default: 20 korvan=build/release/korvan)
#
# Then one verdict line per korvan, under load with SCHED_FIFO: 0 out of window, p99 <= 5 us,
# max <= 250 us, CPU per train <= 1.2 x the sleep-then-spin reference's.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
shift || true
[ $# -gt 0 ] || set -- "korvan=$here/build/release/korvan"
reference=${REFERENCE_SENDER:-$here/build/release/bench/reference_sender}
device=9999
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The senders: NAME|COMMAND PREFIX (the trace's path follows the prefix's last word).
senders=()
no_rt=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    no_rt=(setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice)
fi
for given in "$@"; do
    label=${given%%=*} path=$(realpath "${given#*=}")
    senders+=("$label|$path send $device on --port none --verbose --trace")
    if [ ${#no_rt[@]} -gt 0 ]; then
        senders+=("$label, no real-time priority|${no_rt[*]} $path send $device on --port none --verbose --trace")
    fi
done
senders+=("reference: spin only|$reference spin $device")
senders+=("reference: sleep then spin|$reference sleep-spin $device")

# run INDEX ROUND: one run of sender INDEX; its trace, stderr, status and CPU kept by name.
run() {
    local command=${senders[$1]#*|} out=$work/s$1.r$2 TIMEFORMAT='%U %S' status=0
    rm -rf "$XDG_STATE_HOME"
    { time $command "$out.trace" >/dev/null 2>"$out.err" || status=$?; } 2>"$out.time"
    echo "$status" >"$out.status"
}

# levels FILES...: "KIND WIDTH ERROR OUT" for every level of the traces, OUT 1 when the
# receiver would not take it.
levels() {
    awk '
    FNR == 1 { have = 0 }
    /^#/ { next }
    {
        if (have && $2 != level) {
            w = $1 - since; n = $2
            if (level == 1) { k = "start"; nom = 50000; lo = 45000; hi = 55000 }
            else if (level == 2 || level == 3) { k = "count"; nom = 1000; lo = 800; hi = 1500 }
            else if (level == 4 || level == 5) { k = "command"; nom = 50000; lo = 45000; hi = 55000 }
            else if (n == 2 || n == 3) { k = "gap"; nom = 1000; lo = 800; hi = 1500 }
            else if (n == 4 || n == 5) { k = "end"; nom = 40000; lo = 30000; hi = 60000 }
            else k = ""
            if (k != "") { e = w - nom; if (e < 0) e = -e; print k, w, e, (w < lo || w > hi) }
        }
        if (!have || $2 != level) { level = $2; since = $1; have = 1 }
    }' "$@"
}

# figures INDEX: "OUT MEASURED P99 MAX CPU TRAIN_CPU EXIT3 SCHEDULING" over the rounds of
# sender INDEX.
figures() {
    local i=$1 cpu trains train_cpu exit3 scheduling
    levels "$work"/s"$i".r*.trace | awk '{ print $3, $4 }' | sort -n >"$work/levels"
    read -r out measured p99 max < <(awk '
        { e[NR] = $1; out += $2 }
        END { r = int((99 * NR + 99) / 100); printf "%d %d %d %d\n", out, NR, e[r], e[NR] }' "$work/levels")
    cpu=$(cat "$work"/s"$i".r*.time | awk '{ s += $1 + $2; n++ } END { printf "%.3f", s / n }')
    trains=$(cat "$work"/s"$i".r*.trace | grep -v '^#' | grep -c ' 1$' || true)
    train_cpu=$(awk -v c="$cpu" -v r="$runs" -v t="$trains" 'BEGIN { printf "%.3f", t ? c * r / t : 0 }')
    exit3=$(cat "$work"/s"$i".r*.status | grep -c '^3$' || true)
    if grep -qh 'SCHED_FIFO refused\|normal scheduling' "$work"/s"$i".r*.err; then
        scheduling=refused
    else
        scheduling=granted
    fi
    echo "$out $measured $p99 $max $cpu $train_cpu $exit3 $scheduling"
}

# measure CONDITION: RUNS rounds, every sender once a round, then the table.
measure() {
    local round i
    rm -f "$work"/s*.r*
    for round in $(seq "$runs"); do
        for i in "${!senders[@]}"; do run "$i" "$round"; done
    done
    echo "### $1: $runs runs each of \`send $device on\`, by turns (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    echo
    echo "| sender | SCHED_FIFO | out-of-window levels | runs that exit 3 | widths, p99 / max error | CPU per run | CPU per train |"
    echo "|---|---|---|---|---|---|---|"
    local ref_cpu=
    declare -A row
    for i in "${!senders[@]}"; do
        read -r out measured p99 max cpu train_cpu exit3 scheduling < <(figures "$i")
        row[$i]="$out $p99 $max $train_cpu $scheduling"
        local name=${senders[$i]%%|*} exits=–
        case $name in reference*) ;; *) exits="$exit3 of $runs" ;; esac
        [ "$name" = "reference: sleep then spin" ] && ref_cpu=$train_cpu
        echo "| $name | $scheduling | $out of $measured | $exits | $p99 / $max us | $cpu s | $train_cpu s |"
    done
    echo
    if [ "$1" = busy ]; then
        for i in "${!senders[@]}"; do
            local name=${senders[$i]%%|*}
            case $name in reference* | *", no real-time priority") continue ;; esac
            read -r out p99 max cpu scheduling <<<"${row[$i]}"
            awk -v n="$name" -v o="$out" -v p="$p99" -v m="$max" -v c="$cpu" -v r="$ref_cpu" -v s="$scheduling" 'BEGIN {
                ok = s == "granted" && o == 0 && p <= 5 && m <= 250 && c <= 1.2 * r
                printf "%s under load: %d out of window, p99 %d us, max %d us, CPU per train %.2f x the sleep-then-spin reference: %s\n",
                    n, o, p, m, c / r, ok ? "pass" : "FAIL" }'
        done
        echo
    fi
}

echo "Senders: ${#senders[@]}, $(nproc) cores, $(uname -sr)"
echo
measure idle
for _ in $(seq "$(nproc)"); do
    timeout $((runs * ${#senders[@]} * 4 + 60)) sh -c 'while :; do :; done' &
    pids+=($!)
done
sleep 1
measure busy
