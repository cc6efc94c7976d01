#!/usr/bin/env bash
# How long a command over MQTT takes to reach the port: from the start of mosquitto_pub to
# the first write of its sequence, seen on the station's trace (a FIFO read as it is
# written), over N commands (default 200) on the simulated port with a local mosquitto.
# Prints p50, p90, p99 and the largest, in ms. The figure includes starting mosquitto_pub
# (measured alone on the same machine and printed beside it).
#
#   bench/station_latency.sh [KORVAN] [N]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
korvan=$(realpath "${1:-$here/build/release/korvan}")
count=${2:-200}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'user %s\nlistener %s 127.0.0.1\nallow_anonymous true\n' "$(id -un)" "$port" > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" > "$work/mosquitto.log" 2>&1 &
printf '[mqtt]\nport = %s\nstation = "bench"\n' "$port" > "$work/settings.toml"
chmod 600 "$work/settings.toml"
mkfifo "$work/trace"
python3 - "$korvan" "$work" "$port" "$count" <<'PY'
import os, subprocess, sys, threading, time
korvan, work, port, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
writes = []          # monotonic times of the trace's records with a line high
lock = threading.Condition()

def read_trace():
    with open(os.path.join(work, "trace")) as trace:
        for line in trace:
            now = time.monotonic()
            if line.startswith("#"):
                continue
            if line.split()[1] != "0":
                with lock:
                    writes.append(now)
                    lock.notify_all()

# The trace's reader first: a FIFO without one is refused.
threading.Thread(target=read_trace, daemon=True).start()
time.sleep(0.2)
station = subprocess.Popen([korvan, "serve", "--config", os.path.join(work, "settings.toml"), "--port", "sim",
                            "--trace", os.path.join(work, "trace")], stderr=subprocess.PIPE, text=True)
while "connected to the broker" not in station.stderr.readline():
    pass
time.sleep(0.5)

def pub(payload, topic="korvan/bench/device/1/set"):
    return subprocess.Popen(["mosquitto_pub", "-p", port, "-q", "1", "-t", topic, "-m", payload])

latencies, starts = [], []
for i in range(count):
    with lock:
        before = len(writes)
    t0 = time.monotonic()
    p = pub("ON" if i % 2 else "OFF")
    with lock:
        lock.wait_for(lambda: len(writes) > before, timeout=5)
        first = writes[before] if len(writes) > before else None
    p.wait()
    if first is None:
        sys.exit("a command never reached the port")
    latencies.append((first - t0) * 1000)
    time.sleep(0.4)  # the rest of the sequence (about 150 ms) and its end gap, so that none waits
for i in range(20):
    t0 = time.monotonic()
    pub("ON", "korvan/bench/nothing").wait()
    starts.append((time.monotonic() - t0) * 1000)
station.terminate()
station.wait()

def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]
print(f"mosquitto_pub to the first port write over {count} commands: p50 {pct(latencies, .5):.2f} ms, "
      f"p90 {pct(latencies, .9):.2f} ms, p99 {pct(latencies, .99):.2f} ms, max {max(latencies):.2f} ms")
print(f"mosquitto_pub alone, start to exit (20 runs): p50 {pct(starts, .5):.2f} ms")
PY
