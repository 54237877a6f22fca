#!/usr/bin/env bash
# Builds the Debian source package and, from it, the binary packages twice in two folders, and
# checks them as the archive would: the project's facts agree, the desktop entry, the AppStream
# data and the manual pages validate, the two builds are identical byte for byte, lintian
# (pedantic, every tag left explained in an override) and the unpacked package started under
# Xvfb for one snapshot cycle. The packages end up in build/package/. Then the Windows installer
# and zip (scripts/package_windows.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
bash "$here/deps.sh" package
cd "$root"

out="$root/build/package"
version="$(dpkg-parsechangelog -S Version)"
upstream="${version%-*}"
name="$(dpkg-parsechangelog -S Source)"
# Every date inside the packages: the changelog's, whenever and wherever they are built.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -S Timestamp)"
export SOURCE_DATE_EPOCH
export DEB_BUILD_OPTIONS="parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
passed=0
pass() {
  echo "package: ok: $*"
  passed=$((passed + 1))
}
fail() {
  echo "package: FAILED: $*" >&2
  exit 1
}

# The version and the date live in debian/changelog (CMake reads the version from there); the
# AppStream release list and the manual pages' headers must name the same.
date="$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)"
metainfo=packaging/org.tobrik.FolderCompare.metainfo.xml
grep -q "<release version=\"$upstream\" date=\"$date\"" "$metainfo" ||
  fail "$metainfo has no release $upstream of $date (debian/changelog)"
for page in packaging/*.1 packaging/zh_CN/*.1; do
  head -1 "$page" | grep -qF "\"$date\" \"$name $upstream\"" ||
    fail "$page: its .TH line does not name $name $upstream of $date"
done
pass "version $upstream and date $date agree in changelog, metainfo and manual pages"

desktop-file-validate packaging/*.desktop
# Pedantic notes are errors here, but for one: the ID keeps the reverse-DNS form with the
# application's name capitalised, which the desktop entry, the icons and the window carry.
notes="$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1 |
  grep -E '^[EWIP]: ' | grep -v ' cid-contains-uppercase-letter ' || true)"
[ -z "$notes" ] || fail "AppStream: $notes"
pass "desktop entry and AppStream data"

# No troff warning, in a terminal that can show Chinese or one that cannot.
for page in packaging/*.1 packaging/zh_CN/*.1; do
  for lang in C C.UTF-8; do
    # The Chinese pages are for terminals that show Chinese.
    [ "$lang" = C ] && [[ "$page" == */zh_CN/* ]] && continue
    warnings="$(LANG=$lang MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "$page under LANG=$lang: $warnings"
  done
done
pass "manual pages"

# The source package, from the files git knows (not build/ nor ignored ones). The upstream
# tarball is the whole tree, debian/ included: CMake reads the version and the maintainer from
# there, so the tarball builds on its own too (the Windows .exe).
rm -rf "$out"
mkdir -p "$out/src/$name-$upstream"
git ls-files -z --cached --others --exclude-standard |
  xargs -0 cp --parents -t "$out/src/$name-$upstream"
(
  cd "$out/src"
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    -cf - "$name-$upstream" | xz -9 >"${name}_$upstream.orig.tar.xz"
  dpkg-source -b "$name-$upstream" >/dev/null
)
dsc="$out/src/${name}_$version.dsc"

# Two builds from the source package, in folders of different names.
for side in a b; do
  mkdir -p "$out/$side"
  dpkg-source -x "$dsc" "$out/$side/$name-$upstream" >/dev/null 2>&1 || fail "dpkg-source -x"
  echo "== package: build $side"
  (cd "$out/$side/$name-$upstream" && dpkg-buildpackage -us -uc -b >"$out/$side/build.log" 2>&1) ||
    { tail -40 "$out/$side/build.log" >&2; fail "dpkg-buildpackage in $out/$side"; }
done
debs=()
for deb in "$out"/a/*.deb; do
  base="$(basename "$deb")"
  cmp "$deb" "$out/b/$base" || fail "$base differs between the two builds"
  cp "$deb" "$out/"
  debs+=("$out/$base")
done
pass "reproducible: ${#debs[@]} packages identical in two builds"

# Every tag lintian still shows must have an override that says why. The overridden ones are
# listed first (lintian fails on them when it shows them, so the check is a second run).
changes=("$out/a/${name}_${version}_"*.changes)
lintian --pedantic -I -E --show-overrides "$dsc" "${changes[@]}" 2>/dev/null || true
lintian --pedantic -I -E --fail-on error,warning,info,pedantic,experimental \
  "$dsc" "${changes[@]}" 2>/dev/null || fail "lintian"
pass "lintian"

bash "$root/tests/e2e/installed.sh" "$out/${name}_${version}_$(dpkg --print-architecture).deb"
pass "the unpacked package runs a snapshot cycle"

echo "package: $passed passed, 0 failed"

# The Windows installer and zip, checked under Wine.
bash "$here/package_windows.sh"
