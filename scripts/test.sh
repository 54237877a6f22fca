#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests. With no argument: the whole suite in the
# dev build (and clang-tidy over the sources), again under AddressSanitizer + UBSan, and
# (without the end-to-end test) under ThreadSanitizer. Presets as arguments run only those
# builds' suites (dev, release, asan, tsan).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/.."
bash "$here/deps.sh" test
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(dev asan tsan)
jobs="$(nproc)"
for preset in "${presets[@]}"; do
  echo "== $preset: build"
  bash "$here/build.sh" "$preset"
  if [ "$preset" = dev ]; then
    echo "== dev: clang-tidy"
    bash "$here/tidy.sh"
  fi
  echo "== $preset: tests"
  (cd "$root" && ctest --preset "$preset" -j "$jobs")
done
