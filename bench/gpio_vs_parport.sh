#!/bin/sh
# Pulse-width errors through three GPIO lines of gpio-sim against the parallel port
# (parport_pc + ppdev on QEMU's ISA port), in the same virtual machine of Debian 12's own
# kernel (tests/vm/run-vm, TCG, 2 CPUs): RUNS times "send all on" (39 frames: devices 1 to
# 19 go twice) on each backend as root, with a trace, measured by `korvan decode --stats`.
# For gpio-sim, the widths that gpio_sampler read on the lines as well, without the values
# it saw for less than 50 us (a change between its reads of the three files shows a mix of
# two values for one sample, about 8 us). The sender runs on the first CPU, the sampler on
# the second, and the kernel's real-time share is lifted (sched_rt_runtime_us -1): the
# sampler spins at a real-time priority throughout and would be stopped for 50 ms a second.
#
#   bench/gpio_vs_parport.sh [BUILD_DIR] [RUNS]      (default build/release, 6 runs: 234 frames)
set -eu
if [ "${1:-}" = --guest ]; then
    korvan=$2 sampler=$3 module=$4 runs=$5
    out=$RESULTS
    vm-modprobe configfs
    mount -t configfs none /sys/kernel/config
    /run/vm/bin/busybox insmod "$module"
    sim=/sys/kernel/config/gpio-sim/bench
    mkdir $sim $sim/bank0
    echo 8 > $sim/bank0/num_lines
    echo 1 > $sim/live
    chip=$(cat $sim/bank0/chip_name)
    values=/sys/devices/platform/$(cat $sim/dev_name)/$chip
    echo -1 > /proc/sys/kernel/sched_rt_runtime_us
    # RUNS traces of one backend as one, each 10 s after the last.
    merged() { # PREFIX [SHORTEST_US]
        echo "# korvan port trace 1"
        i=1
        while [ $i -le "$runs" ]; do
            awk -v off=$((i * 10000000)) -v shortest="${2:-0}" '
                BEGIN { last = -1 }
                !/^#/ && n && $1 - t >= shortest && v != last { print t + off, v; last = v }
                !/^#/ { t = $1; v = $2; n++ }
                END { if (v != last) print t + off, v }' "$out/$1$i.trace"
            i=$((i + 1))
        done
    }
    stats() { # TITLE PREFIX [SHORTEST_US]
        merged "$2" "${3:-0}" > "$out/$2.trace"
        "$korvan" decode --stats "$out/$2.trace" > "$out/$2.decoded" 2>&1 || true
        echo "== $1: $(grep -c ' device ' "$out/$2.decoded" || true) frames accepted, $(grep -c ' rejected: ' "$out/$2.decoded" || true) rejected"
        sed -n '/^pulse/,$p' "$out/$2.decoded"
    }
    i=1
    while [ $i -le "$runs" ]; do
        "$sampler" --seconds 60 "$out/lines$i.trace" $values/sim_gpio0/value $values/sim_gpio1/value \
            $values/sim_gpio2/value &
        sampler_pid=$!
        while [ ! -e "$out/lines$i.trace.ready" ]; do sleep 0.01; done
        taskset -c 0 "$korvan" send all on --port "gpio:$chip:0,1,2" --trace "$out/gpio$i.trace" >/dev/null 2>&1 || true
        kill $sampler_pid
        wait $sampler_pid
        taskset -c 0 "$korvan" send all on --port ieee1284:parport0 --trace "$out/parport$i.trace" >/dev/null 2>&1 || true
        i=$((i + 1))
    done
    stats "gpio:$chip:0,1,2, korvan's trace" gpio
    stats "gpio:$chip:0,1,2, the lines as gpio_sampler read them" lines 50
    stats "ieee1284:parport0, korvan's trace" parport
    exit 0
fi

build=${1:-build/release}
runs=${2:-6}
here=$(cd "$(dirname "$0")/.." && pwd)
vm=$here/tests/vm
kernel=$build/tests/vm/kernel
gpio=$build/tests/vm/gpio
"$vm/fetch-kernel" "$kernel"
"$vm/gpio/build-gpio-sim" "$kernel" "$gpio/gpio-sim"
"$vm/run-vm" --root --module parport_pc --module ppdev --timeout 1200 "$kernel" "$build/bench/gpio_vs_parport" \
    sh "$here/bench/gpio_vs_parport.sh" --guest "$(realpath "$build/korvan")" "$(realpath "$gpio/gpio_sampler")" \
    "$(realpath "$gpio/gpio-sim/gpio-sim.ko")" "$runs"
