#!/bin/sh
# Builds the decoder fuzz target with clang (libFuzzer + AddressSanitizer + UBSan) and runs
# it from a seed corpus of real traces for SECONDS (default 60).
#
#   fuzz/decode.sh [SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=$root/build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" "$here/decode_fuzz.cpp" "$root/src/port/TraceReader.cpp" "$root/src/port/Receiver.cpp" \
    -o "$out/decode_fuzz"
printf '# korvan port trace 1\n0 1\n50000 0\n51000 2\n52000 0\n92000 4\n142000 0\n' > "$out/corpus/text"
printf '$timescale 1 us $end\n$var wire 1 %% data [0] $end\n$var wire 1 - d0 $end\n$var wire 8 ! data $end\n$enddefinitions $end\n#0\n0%%\nb101 !\n#50000\n1%%\n0-\n' > "$out/corpus/vcd"
"$out/decode_fuzz" -max_total_time="${1:-60}" -max_len=4096 "$out/corpus"
