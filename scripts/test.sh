#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests. With no argument: the whole suite in the
# dev build (and clang-tidy over the sources), again under AddressSanitizer + UBSan, and
# (without the end-to-end test) under ThreadSanitizer, then the .deb's checks
# (scripts/package.sh), then the Windows build's suite under Wine. Presets as arguments run only
# those builds' suites (dev, release, asan, tsan, windows; package for the .deb alone).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/.."
bash "$here/deps.sh" test
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(dev asan tsan package windows)
jobs="$(nproc)"
for preset in "${presets[@]}"; do
  if [ "$preset" = package ]; then
    bash "$here/package.sh"
    continue
  fi
  echo "== $preset: build"
  bash "$here/build.sh" "$preset"
  if [ "$preset" = dev ]; then
    echo "== dev: clang-tidy"
    bash "$here/tidy.sh"
  fi
  echo "== $preset: tests"
  (cd "$root" && ctest --preset "$preset" -j "$jobs")
done
