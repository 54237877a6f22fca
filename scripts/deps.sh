#!/usr/bin/env bash
# Installs the Debian packages the project needs that the machine lacks. Safe to run again.
#   deps.sh run    what building and running the tool needs (compiler, Qt, fonts)
#   deps.sh test   that and what the tests, benchmarks and fuzzing need (the default)
set -euo pipefail
what="${1:-test}"

run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  fonts-arphic-ukai fonts-wqy-microhei qt6-translations-l10n
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick x11-utils libx11-dev
  clang-14 libclang-rt-14-dev clang-tidy-14
  dpkg-dev desktop-file-utils appstream lintian file openbox
)

case "$what" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "deps.sh: unknown set '$what' (run or test)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "deps.sh: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
echo "deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
