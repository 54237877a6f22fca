#!/usr/bin/env bash
# Installs what running needs, builds the tool (without its tests) and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/deps.sh" run
bash "$here/build.sh" app
exec "$here/../build/app/tobrik_compare" "$@"
