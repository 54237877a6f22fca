#!/usr/bin/env bash
# Installs what is missing, builds the tool and starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/deps.sh"
bash "$here/build.sh" release
exec "$here/../build/release/tobrik_compare" "$@"
