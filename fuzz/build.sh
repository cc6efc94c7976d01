#!/bin/sh
# Builds every fuzz/*_fuzz.cpp as a libFuzzer target (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, every sanitizer report fatal) into OUTDIR (default build/fuzz/),
# all targets at once. A target names what it links in comment lines of its own:
#   // fuzz-sources: src/store/GroupFile.cpp src/store/FileReplace.cpp
#   // fuzz-libs: -ltomlplusplus
# Run a target with its seed corpus, e.g.
#   build/fuzz/groupfile_fuzz -max_total_time=60 fuzz/corpus/groupfile
#
#   fuzz/build.sh [OUTDIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out"
pids=
for target in "$root"/fuzz/*_fuzz.cpp; do
    name=$(basename "$target" .cpp)
    sources=$(sed -n 's|^// fuzz-sources:||p' "$target" | sed "s|[^ ][^ ]*|$root/&|g")
    libs=$(sed -n 's|^// fuzz-libs:||p' "$target")
    echo "fuzz: $name"
    # shellcheck disable=SC2086
    clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
        -I"$root/src" "$target" $sources $libs -o "$out/$name" &
    pids="$pids $!"
done
failed=0
for pid in $pids; do
    wait "$pid" || failed=1
done
exit $failed
