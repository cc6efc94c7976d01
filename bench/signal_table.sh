#!/bin/sh
# The long run of the signal table (tests/faults/signal-table, of which CI runs 2 trials a
# signal): every signal whose default ends the process, TRIALS times each (default 10), at
# random moments into `korvan send all on` on the real clock.
#
#   sh bench/signal_table.sh KORVAN [TRIALS [SEED]]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/korvan-signal-table-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
"$here/tests/faults/signal-table" "$1" "$work/trials" "${2:-10}" "${3:-$(date +%s)}" 4
