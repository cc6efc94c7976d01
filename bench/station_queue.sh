#!/usr/bin/env bash
# A station as a dashboard sees it, from one persistent MQTT connection (a minimal 3.1.1
# client of its own, so that no client start-up is counted): for N commands (default 200),
# one at a time, the time from the publish to the first port write of the sequence (the
# station's trace, a FIFO read as it is written) and to the command's result; then a burst
# of B commands (default 500) in one write, beyond the queue's bound (100): every command
# answered once, those carried out each on the port exactly once and in order, the rest
# refused with "the queue is full". Simulated port, local mosquitto.
#
#   bench/station_queue.sh [KORVAN] [N] [B]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
korvan=$(realpath "${1:-$here/build/release/korvan}")
count=${2:-200}
burst=${3:-500}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'user %s\nlistener %s 127.0.0.1\nallow_anonymous true\npersistence false\nmax_queued_messages 10000\n' \
    "$(id -un)" "$port" > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" > "$work/mosquitto.log" 2>&1 &
printf '[mqtt]\nport = %s\nstation = "bench"\nqueue = 100\nmax_age = 600\n' "$port" > "$work/settings.toml"
chmod 600 "$work/settings.toml"
mkfifo "$work/trace"
python3 - "$korvan" "$work" "$port" "$count" "$burst" <<'PY'
import json, os, socket, struct, subprocess, sys, threading, time
korvan, work, port, count, burst = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
lock = threading.Condition()
writes, results = [], []   # (monotonic time, ...) as they come

def read_trace():
    with open(os.path.join(work, "trace")) as trace, open(os.path.join(work, "trace.copy"), "w") as copy:
        for line in trace:
            now = time.monotonic()
            copy.write(line)
            if not line.startswith("#") and line.split()[1] != "0":
                with lock:
                    writes.append(now)
                    lock.notify_all()

def packet(kind, body):
    head, n, length = bytes([kind]), len(body), b""
    while True:
        byte, n = n % 128, n // 128
        length += bytes([byte | (128 if n else 0)])
        if not n:
            return head + length + body

def text(s):
    return struct.pack(">H", len(s)) + s.encode()

def read_packets(sock):
    buffer = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return
        buffer += chunk
        while len(buffer) >= 2:
            length, shift, i = 0, 0, 1
            while i < len(buffer) and buffer[i] & 128:
                length += (buffer[i] & 127) << shift; shift += 7; i += 1
            if i >= len(buffer):
                break
            length += (buffer[i] & 127) << shift
            if len(buffer) < i + 1 + length:
                break
            kind, body, buffer = buffer[0], buffer[i + 1:i + 1 + length], buffer[i + 1 + length:]
            if kind >> 4 == 3:  # PUBLISH, QoS 0
                size = struct.unpack(">H", body[:2])[0]
                with lock:
                    results.append((time.monotonic(), json.loads(body[2 + size:])))
                    lock.notify_all()

# The trace's reader first: a FIFO without one is refused.
threading.Thread(target=read_trace, daemon=True).start()
time.sleep(0.2)
station = subprocess.Popen([korvan, "serve", "--config", os.path.join(work, "settings.toml"), "--port", "sim",
                            "--trace", os.path.join(work, "trace")], stderr=subprocess.PIPE, text=True)
said = []
while not said or "connected to the broker" not in said[-1]:
    said.append(station.stderr.readline())
    if not said[-1]:
        sys.exit("the station ended: " + "".join(said))
threading.Thread(target=lambda: [line for line in station.stderr], daemon=True).start()
sock = socket.create_connection(("127.0.0.1", port))
sock.sendall(packet(0x10, text("MQTT") + bytes([4, 2]) + struct.pack(">H", 60) + text("bench-dashboard")))
assert sock.recv(4)[0] == 0x20
sock.sendall(packet(0x82, struct.pack(">H", 1) + text("korvan/bench/result") + bytes([0])))
threading.Thread(target=read_packets, args=(sock,), daemon=True).start()
time.sleep(0.5)

def command(device, word):
    return packet(0x30, text("korvan/bench/device/%d/set" % device) + word.encode())

to_write, to_result = [], []
for i in range(count):
    with lock:
        seen_writes, seen_results = len(writes), len(results)
    t0 = time.monotonic()
    sock.sendall(command(1, "ON" if i % 2 else "OFF"))
    with lock:
        if not lock.wait_for(lambda: len(results) > seen_results and len(writes) > seen_writes, timeout=10):
            sys.exit("a command had no result or never reached the port")
        to_write.append((writes[seen_writes] - t0) * 1000)
        to_result.append((results[seen_results][0] - t0) * 1000)
    time.sleep(0.05)  # the end gap, so that none waits

def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(q * (len(values) - 1))))]
print(f"publish to the first port write over {count} commands: p50 {pct(to_write, .5):.2f} ms, "
      f"p99 {pct(to_write, .99):.2f} ms, max {max(to_write):.2f} ms")
print(f"publish to the result over {count} commands: p50 {pct(to_result, .5):.2f} ms, "
      f"p99 {pct(to_result, .99):.2f} ms, max {max(to_result):.2f} ms")

time.sleep(0.5)
with lock:
    before = len(results)
devices = [10 + i % 50 for i in range(burst)]
t0 = time.monotonic()
sock.sendall(b"".join(command(d, "ON") for d in devices))
with lock:
    lock.wait_for(lambda: len(results) >= before + burst, timeout=600)
    answers = [r for _, r in results[before:]]
    last = results[-1][0]
time.sleep(1)
station.terminate()
station.wait()
done = [r for r in answers if not r["outcome"].startswith("rejected")]
refused = [r for r in answers if "queue is full" in r["outcome"]]
decoded = subprocess.run([korvan, "decode", os.path.join(work, "trace.copy")], capture_output=True, text=True).stdout
on_port = [int(l.split()[2]) for l in decoded.splitlines() if " rejected: " not in l and l.split()[3:4] == ["on"]]
on_port = [d for d in on_port if d >= 10]
carried = [r["device"] for r in done]
# The port's commands in the burst, one for one the results that say carried out, in order:
# none lost, none run twice.
print(f"burst of {burst} commands: {len(answers)} answered, {len(done)} carried out, "
      f"{len(refused)} refused (queue full), {len(answers) - len(done) - len(refused)} otherwise; "
      f"{len(on_port)} on the port, {'one for one and in order' if on_port == carried else 'NOT one for one'} "
      f"with the results; {last - t0:.1f} s to the last answer")
ok = len(answers) == burst and len(done) + len(refused) == burst and on_port == carried
sys.exit(0 if ok else 1)
PY
