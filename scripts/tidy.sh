#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the program's own sources, using the dev
# build's compile commands. Skips with a word when clang-tidy is not installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [[ -z $tidy ]]; then
  echo "tidy: clang-tidy is not installed; skipped"
  exit 0
fi
build="$root/build/dev"
[[ -f $build/compile_commands.json ]] || (cd "$root" && cmake --preset dev >/dev/null)
cd "$root"
# The Win32 part builds only with the Windows toolchain, which the dev build does not use.
mapfile -t sources < <(git ls-files 'runtime/*.cpp' 'engine/*.cpp' 'ui/*.cpp' 'viewer/*.cpp' ':!runtime/win32/*' ':!runtime/*/win32/*')
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet 2>/dev/null >"$build/tidy.log" || {
  grep -E 'warning:|error:' "$build/tidy.log" | sort -u
  echo "tidy: clang-tidy found problems (see above)"
  exit 1
}
echo "tidy: ${#sources[@]} files clean"
