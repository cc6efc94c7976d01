#!/bin/sh
# The long run of the guardian trials (tests/faults/guardian-trials, of which CI runs a few
# with a wide bound): SIGKILL at random moments into `korvan send all on` on the real clock,
# TRIALS times (default 200), and the distribution of the time from the kill to the
# guardian's 0 on the lines.
#
#   sh bench/guardian_kill.sh KORVAN [TRIALS [SEED]]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/korvan-guardian-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
"$here/tests/faults/guardian-trials" "$1" "$work/trials" "${2:-200}" 1000000 "${3:-$(date +%s)}" 4
