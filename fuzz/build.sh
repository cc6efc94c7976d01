#!/bin/sh
# Builds every fuzz/*_fuzz.cpp as a libFuzzer target (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz/. A target names what it links in comment
# lines of its own (a target without them is built its own way and skipped here):
#   // fuzz-sources: src/korvan/GroupFile.cpp src/korvan/FileReplace.cpp
#   // fuzz-libs: -ltomlplusplus
# Run a target with a corpus directory, e.g.
#   build/fuzz/groupfile_fuzz -max_total_time=60 fuzz/corpus/groupfile
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/fuzz"
mkdir -p "$out"
for target in "$root"/fuzz/*_fuzz.cpp; do
    name=$(basename "$target" .cpp)
    if ! grep -q '^// fuzz-sources:' "$target"; then
        echo "fuzz: $name skipped (no fuzz-sources line; see the top of $name.cpp)"
        continue
    fi
    sources=$(sed -n 's|^// fuzz-sources:||p' "$target" | sed "s|[^ ][^ ]*|$root/&|g")
    libs=$(sed -n 's|^// fuzz-libs:||p' "$target")
    echo "fuzz: $name"
    # shellcheck disable=SC2086
    clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$root/src" \
        "$target" $sources $libs -o "$out/$name"
done
