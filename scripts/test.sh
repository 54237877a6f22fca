#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests. With no argument: the dev build's whole
# suite and the end-to-end tests. Presets as arguments run those builds' suites instead
# (dev, release, asan, tsan).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/.."
bash "$here/deps.sh"
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(dev)
jobs="$(nproc)"
for preset in "${presets[@]}"; do
  echo "== $preset: build"
  bash "$here/build.sh" "$preset"
  echo "== $preset: tests"
  (cd "$root" && ctest --preset "$preset" -j "$jobs")
done
