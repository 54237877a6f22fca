#!/usr/bin/env bash
# Fuzzes the profile reader with libFuzzer (clang from Debian) for a while; not part of CI.
# Usage: fuzz/fuzz.sh [seconds]   (default 180)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-180}"
out=build/fuzz
mkdir -p "$out" "$out/corpus"
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. \
  fuzz/profile_fuzz.cpp runtime/profile/*.cpp runtime/system/*.cpp runtime/system/posix/*.cpp \
  runtime/text/*.cpp \
  -o "$out/profile_fuzz"
# New inputs go to the build folder; the checked-in corpus stays small.
"$out/profile_fuzz" -max_total_time="$seconds" -max_len=4096 "$out/corpus" fuzz/corpus
