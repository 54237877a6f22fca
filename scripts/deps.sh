#!/usr/bin/env bash
# Installs the Debian packages the project needs that the machine lacks. Safe to run again.
#   deps.sh run    what building and running the tool needs (compiler, Qt, fonts)
#   deps.sh test   that and what the tests, benchmarks and fuzzing need (the default), the
#                  Windows build and its tests under Wine included
#   deps.sh windows  what cross-building the Windows .exe needs (mingw-w64, librsvg and
#                  ImageMagick for its icon); with Wine and the zh_CN locale to run it
#   deps.sh installer  that and what the Windows installer and portable zip need (NSIS, zip,
#                  unzip; the picture on its pages is rendered with librsvg and ImageMagick too)
#   deps.sh package  what building the Debian package and checking it needs (debhelper,
#                  lintian, the desktop and AppStream validators, Xvfb for its test run)
set -euo pipefail
what="${1:-test}"

run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev librsvg2-bin
  fonts-arphic-ukai fonts-wqy-microhei qt6-translations-l10n
  # Names with emoji or CJK Extension B and beyond (the .deb recommends them).
  fonts-noto-color-emoji fonts-hanazono
  # A desktop with only a Wayland compositor needs Qt's plugin for it (the .deb recommends it).
  qt6-wayland
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick x11-utils libx11-dev
  clang-14 libclang-rt-14-dev clang-tidy-14
  dpkg-dev desktop-file-utils appstream lintian file openbox
  # The Wayland end-to-end runs: a compositor with a headless backend (no X server needed),
  # and its headers for the module that drives its seat.
  weston libweston-10-dev
  # The delayed file system of the benchmark and of the walk's tests behind it (bench/slowfs.c).
  fuse3 libfuse3-dev
)
windows_packages=(
  cmake ninja-build g++-mingw-w64-x86-64-posix imagemagick librsvg2-bin
  wine wine64 locales fonts-arphic-ukai fonts-wqy-microhei
)
installer_packages=(nsis zip unzip)
# The Build-Depends of debian/control, and the tools that check the package.
package_packages=(
  debhelper dpkg-dev cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev librsvg2-bin
  lintian desktop-file-utils appstream man-db file
  xvfb xdotool x11-utils openbox
  fonts-arphic-ukai fonts-wqy-microhei qt6-translations-l10n
)

case "$what" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
                  "${installer_packages[@]}" "${package_packages[@]}") ;;
  windows) packages=("${windows_packages[@]}") ;;
  installer) packages=("${windows_packages[@]}" "${installer_packages[@]}") ;;
  package) packages=("${package_packages[@]}") ;;
  *) echo "deps.sh: unknown set '$what' (run, test, windows, installer or package)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Wine needs the zh_CN.UTF-8 locale, or Chinese file names fail in the Windows tests.
need_locale=false
if [ "$what" != run ] && [ "$what" != package ] && ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  need_locale=true
fi
[ ${#missing[@]} -eq 0 ] && ! $need_locale && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "deps.sh: need root or sudo to install: ${missing[*]} (and the zh_CN.UTF-8 locale: $need_locale)" >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
if $need_locale; then
  echo "deps.sh: generating the zh_CN.UTF-8 locale"
  "${as_root[@]}" localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
