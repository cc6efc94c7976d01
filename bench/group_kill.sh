#!/bin/sh
# The long run of tests/faults/group-kill-trials (CI runs 5): the process group of
# `korvan send all on` killed at a random moment, TRIALS times (default 50), each followed
# at once by `korvan send 7 on`, whose frame decode must accept in the merged traces.
#
#   sh bench/group_kill.sh KORVAN [TRIALS [SEED]]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/korvan-group-kill-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
"$here/tests/faults/group-kill-trials" "$1" "$work/trials" "${2:-50}" "${3:-$(date +%s)}" 4
