#!/usr/bin/env bash
# Configures and builds one preset (default: release). `windows` cross-builds the Windows
# .exe (build/windows/tobrik_compare.exe) and installs its toolchain first when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
[ "$preset" = windows ] && bash scripts/deps.sh windows
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
