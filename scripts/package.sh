#!/usr/bin/env bash
# Builds the .deb (release build of the tool alone) and checks it as a distribution would:
# the desktop entry, the AppStream metainfo, lintian with no errors, and the unpacked package
# started under Xvfb for one snapshot cycle.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
bash "$here/deps.sh" test
bash "$here/build.sh" app
rm -f "$root"/build/app/*.deb
(cd "$root/build/app" && cpack >/dev/null)
deb="$(ls "$root"/build/app/*.deb)"
echo "== package: $(basename "$deb")"
desktop-file-validate "$root"/packaging/*.desktop
appstreamcli validate --no-net "$root"/packaging/*.metainfo.xml
lintian --fail-on error "$deb"
bash "$root/tests/e2e/installed.sh" "$deb"
echo "package: 4 passed, 0 failed"
