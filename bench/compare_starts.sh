#!/usr/bin/env bash
# Start-up of two or more korvan builds side by side: STARTS rounds (default 31), each
# starting every build and then reference_one_frame once, in one private Xvfb, as bench/run
# start does for one build. Prints, for each, the medians in ms from fork to the window
# being viewable, to its first frame and to the login dialog drawn, and the last one's
# ratio to the reference's. Builds one after the other see the same machine, which on a
# shared VM matters more than the number of starts.
#
#   bench/compare_starts.sh KORVAN [KORVAN...]      (STARTS=N to change the rounds)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
benches=$here/build/release/bench
STARTS=${STARTS:-31}
[ $# -ge 1 ] || { echo "usage: bench/compare_starts.sh KORVAN [KORVAN...]" >&2; exit 2; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "compare_starts: $tool is not installed" >&2; exit 1; }
done
[ -x "$benches/window_watch" ] || { echo "compare_starts: build the release preset first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
config=$work/korvan.toml
echo "compare-starts" | "$1" passwd --config "$config" >/dev/null 2>"$work/passwd.err" ||
    { echo "compare_starts: $1 passwd: $(cat "$work/passwd.err")" >&2; exit 1; }
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY SDL_AUDIODRIVER=dummy
title="korvan — port none, no equipment switched"  # the window title for --port none

programs=("$@" reference)
# start INDEX: one start of program INDEX, its three times appended to its file.
start() {
    local program=${programs[$1]} pid
    if [ "$program" = reference ]; then
        "$benches/window_watch" start "reference one frame" -- "$benches/reference_one_frame" 1 >"$work/start" || true
    else
        "$benches/window_watch" start "$title" -- "$program" --config "$config" --port none --scale 1 >"$work/start" || true
    fi
    pid=$(sed -n 's/^pid=//p' "$work/start")
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        while kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
    fi
    echo "$(sed -n 's/^window_ms=//p' "$work/start") $(sed -n 's/^first_frame_ms=//p' "$work/start")" \
        "$(sed -n 's/^login_drawn_ms=//p' "$work/start")" >>"$work/times.$1"
}
for _ in $(seq "$STARTS"); do
    for i in "${!programs[@]}"; do start "$i"; done
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }
last=$((${#programs[@]} - 1))
reference=$(awk '{ print $3 }' "$work/times.$last" | median)
for i in "${!programs[@]}"; do
    window=$(awk '{ print $1 }' "$work/times.$i" | median)
    first=$(awk '{ print $2 }' "$work/times.$i" | median)
    drawn=$(awk '{ print $3 }' "$work/times.$i" | median)
    printf '%s: window %s, first frame %s, drawn %s ms (%s ×)\n' "${programs[$i]}" "$window" "$first" "$drawn" \
        "$(awk -v a="$drawn" -v b="$reference" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')"
done
echo "medians of $STARTS starts of each by turns"
