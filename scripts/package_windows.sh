#!/usr/bin/env bash
# Builds the Windows packages from the release .exe of the windows preset:
#   build/windows/tobrik-compare-VERSION-setup.exe     the per-user installer (NSIS)
#   build/windows/tobrik-compare-VERSION-portable.zip  the .exe, LICENSE.txt and README.txt
# and checks them: a second clean build of the .exe (another source and build folder, the
# program alone) and the packages made from it are the same byte for byte, the installer's
# header says Windows 7, the picture beside its first and last pages holds the program's own;
# then, under Wine in a fresh prefix of its own (build/windows/installer/, with the Windows
# tests' settings), the installer refuses a system older than Windows 7, its first page comes
# up in Chinese, a silent install lays out the files, the shortcut and the uninstall entry, the
# installed .exe runs the end-to-end snapshot cycle and works in its own folder whatever the
# working folder, an install over a running copy changes nothing (silent, 取消) or waits for it
# (重试), and a silent uninstall takes away all that it and the program put there, and
# nothing of the user's.
# Usage: package_windows.sh [build]   (build: make the packages, check nothing)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
only_build=false
[ "${1:-}" = build ] && only_build=true

# The checks drive windows under Wine on an X server: they need the test set as well.
if $only_build; then bash "$here/deps.sh" installer; else bash "$here/deps.sh" test; fi
bash "$here/build.sh" windows
out="$root/build/windows"
exe="$out/tobrik_compare.exe"
ico="$out/tobrik.ico"

# The facts live in cmake/project_info.cmake alone.
declare -A fact
while IFS='=' read -r k v; do
  fact[$k]=$v
done < <(cmake -P "$root/packaging/windows/facts.cmake")
version=${fact[VERSION]}
name="Tobrik文件夹比较工具"
setup="$out/tobrik-compare-$version-setup.exe"
zipfile="$out/tobrik-compare-$version-portable.zip"

# Fixed dates: the commit's (or SOURCE_DATE_EPOCH), never the time of packing; no earlier
# than 1980, which a zip cannot hold.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
[ "$epoch" -ge 315532800 ] || epoch=315532800

# stage DIR EXE: the files the packages carry, as a Windows user opens them (CR LF; the readme
# UTF-8 with a BOM, which Notepad reads as UTF-8 whatever the system's code page).
stage() {
  local d=$1 text
  rm -rf "$d"
  mkdir -p "$d"
  cp "$2" "$d/tobrik_compare.exe"
  sed 's/$/\r/' "$root/LICENSE" >"$d/LICENSE.txt"
  text="$(cat "$root/packaging/windows/README.txt.in")"
  text=${text//@VERSION@/$version}
  text=${text//@LICENSE@/${fact[LICENSE]}}
  text=${text//@COPYRIGHT@/${fact[COPYRIGHT]}}
  { printf '\357\273\277'; printf '%s\n' "$text" | sed 's/$/\r/'; } >"$d/README.txt"
  chmod 644 "$d"/*
  chmod 755 "$d"
  touch -d "@$epoch" "$d"/* "$d"
}

# make_packages DIR EXE: the installer and the zip of EXE, made in DIR from a staging of their
# own.
make_packages() {
  local d=$1 top="tobrik-compare-$version"
  rm -rf "$d"
  mkdir -p "$d"
  stage "$d/$top" "$2"
  # The licence page wraps lines itself: each paragraph of the licence on one line.
  awk 'NF { p = p (p == "" ? "" : " ") $0; next } { print p "\r"; print "\r"; p = "" }
       END { if (p != "") print p "\r" }' "$root/LICENSE" >"$d/license-page.txt"
  # The picture beside the first and last pages: an uncompressed 24-bit bitmap, as the
  # installer's pages load it, with nothing in it but the pixels.
  rsvg-convert --width=164 --height=314 --output="$d/side.png" "$root/resources/installer-side.svg"
  convert "$d/side.png" -alpha off -strip -type TrueColor "BMP3:$d/side.bmp"
  # The installer keeps the date of each file it carries, this one's too.
  touch -d "@$epoch" "$d/side.bmp"
  makensis -INPUTCHARSET UTF8 -V2 -WX \
    "-DVERSION=$version" "-DPUBLISHER=${fact[PUBLISHER]}" "-DCOPYRIGHT=${fact[COPYRIGHT]}" \
    "-DLICENSE=${fact[LICENSE]}" "-DSTAGE=$d/$top" "-DLICENSE_PAGE=$d/license-page.txt" \
    "-DICON=$ico" "-DSIDE_BITMAP=$d/side.bmp" "-DOUTFILE=$d/$(basename "$setup")" \
    "-DHEADER_TEMP=$d/header.tmp" \
    "$root/packaging/windows/tobrik-compare.nsi"
  # Sorted names, no extra fields (owners, Unix times), local times in UTC: the same tree gives
  # the same bytes wherever it is packed.
  (cd "$d" && find "$top" -print | LC_ALL=C sort |
    TZ=UTC zip -X -9 -q -@ "$(basename "$zipfile")")
}

work="$out/packages"
make_packages "$work/a" "$exe"
cp "$work/a/$(basename "$setup")" "$setup"
cp "$work/a/$(basename "$zipfile")" "$zipfile"
echo "== windows packages: $(basename "$setup") ($(stat -c %s "$setup") bytes)," \
  "$(basename "$zipfile") ($(stat -c %s "$zipfile") bytes)"
$only_build && exit 0
# From here on a failure is counted, not the end of the run.
set +e

passed=0
failed=0
ok() {
  echo "installer: ok: $* (${SECONDS}s)"
  passed=$((passed + 1))
}
bad() {
  echo "installer: FAIL: $* (${SECONDS}s)" >&2
  failed=$((failed + 1))
}
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}

# ---- the packages themselves ----
# le FILE OFFSET BYTES: the little-endian number there.
le() { od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' '; }
# pe_fields FILE: what a PE header says of the file, one NAME=VALUE a line.
pe_fields() {
  local f=$1 pe opt
  pe=$(le "$f" 60 4)
  [ "$(od -An -c -j"$pe" -N4 "$f" | tr -d ' ')" = 'PE\0\0' ] || {
    echo "no PE header"
    return
  }
  opt=$((pe + 24))
  printf '%s\n' "machine=$(printf 0x%x "$(le "$f" $((pe + 4)) 2)")" \
    "time-stamp=$(le "$f" $((pe + 8)) 4)" "optional-header=$(printf 0x%x "$(le "$f" "$opt" 2)")" \
    "os-version=$(le "$f" $((opt + 40)) 2).$(le "$f" $((opt + 42)) 2)" \
    "subsystem-version=$(le "$f" $((opt + 48)) 2).$(le "$f" $((opt + 50)) 2)" \
    "checksum=$(le "$f" $((opt + 64)) 4)" "subsystem=$(le "$f" $((opt + 68)) 2)"
}
# pe_places FILE OFFSET...: the PE header or the section that holds each offset, once each.
pe_places() {
  local f=$1 pe n table i at o place
  local -a names starts ends
  shift
  pe=$(le "$f" 60 4)
  n=$(le "$f" $((pe + 6)) 2)
  table=$((pe + 24 + $(le "$f" $((pe + 20)) 2)))
  for ((i = 0; i < n; i++)); do
    at=$((table + 40 * i))
    names[i]=$(dd if="$f" bs=1 skip="$at" count=8 status=none | tr -d '\0')
    starts[i]=$(le "$f" $((at + 20)) 4)
    ends[i]=$((starts[i] + $(le "$f" $((at + 16)) 4)))
  done
  for o in "$@"; do
    place="past the sections"
    [ "$o" -lt $((table + 40 * n)) ] && place=header
    for ((i = 0; i < n; i++)); do
      if [ "$o" -ge "${starts[i]}" ] && [ "$o" -lt "${ends[i]}" ]; then
        place=${names[i]}
        break
      fi
    done
    echo "$place"
  done | awk '!seen[$0]++' | paste -sd' '
}
# explain_difference WHAT A B: where two builds of a file differ, for whoever must fix it.
explain_difference() {
  local what=$1 a=$2 b=$3 offsets
  echo "installer: $what differs between the two builds:" \
    "$(stat -c %s "$a") and $(stat -c %s "$b") bytes, $(cmp -l "$a" "$b" 2>/dev/null | wc -l)" \
    "bytes differ" >&2
  case "$a" in
  *.zip) diff <(unzip -lv "$a" | tail -n +2) <(unzip -lv "$b" | tail -n +2) | head -n 20 >&2 ;;
  *.exe)
    diff <(pe_fields "$a") <(pe_fields "$b") | sed -n 's/^[<>]/  header:/p' >&2
    mapfile -t offsets < <(cmp -l "$a" "$b" 2>/dev/null | head -n 200 | awk '{ print $1 - 1 }')
    [ ${#offsets[@]} -eq 0 ] || echo "  in: $(pe_places "$a" "${offsets[@]}")" >&2
    ;;
  esac
}
# same_build WHAT A B: the two builds' files are one and the same.
same_build() {
  cmp -s "$2" "$3" && return 0
  explain_difference "$@"
  return 1
}

# Reproducible: the .exe built again from the same sources in folders of other names, the
# program alone (no tests, no Wine), and the packages made again from that .exe.
again="$work/again"
build_again() {
  local started=$SECONDS
  rm -rf "$again"
  mkdir -p "$again/tobrik-src"
  if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$root" ls-files -z --cached --others --exclude-standard |
      (cd "$root" && xargs -0 cp --parents -t "$again/tobrik-src")
  else
    tar -C "$root" --exclude=./build -cf - . | tar -C "$again/tobrik-src" -xf -
  fi
  # The windows preset's settings (CMakePresets.json), without the tests.
  if ! cmake -S "$again/tobrik-src" -B "$again/tobrik-build" -G Ninja \
    "-DCMAKE_TOOLCHAIN_FILE=$again/tobrik-src/cmake/mingw64-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTOBRIK_WERROR=ON -DBUILD_TESTING=OFF >"$again/build.log" 2>&1 ||
    ! cmake --build "$again/tobrik-build" --target tobrik_compare >>"$again/build.log" 2>&1; then
    tail -n 30 "$again/build.log" >&2
    return 1
  fi
  echo "== windows packages: the second build took $((SECONDS - started))s"
}
if check "the .exe builds again in other folders" build_again; then
  make_packages "$work/b" "$again/tobrik-build/tobrik_compare.exe"
  check "the .exe is the same when built again" \
    same_build tobrik_compare.exe "$exe" "$again/tobrik-build/tobrik_compare.exe"
  check "the installer is the same when built again" \
    same_build "$(basename "$setup")" "$setup" "$work/b/$(basename "$setup")"
  check "the zip is the same when built again" \
    same_build "$(basename "$zipfile")" "$zipfile" "$work/b/$(basename "$zipfile")"
fi
# The installer's header, as Windows reads it before it runs anything: a 64-bit GUI program
# for Windows 7 (6.1) and later, by its system and subsystem versions alike.
windows7_gui() {
  local want
  want=$(printf '%s\n' machine=0x8664 optional-header=0x20b os-version=6.1 \
    subsystem-version=6.1 subsystem=2)
  [ "$(pe_fields "$1" | grep -Ev '^(time-stamp|checksum)=')" = "$want" ] || {
    pe_fields "$1" | sed 's/^/  /' >&2
    return 1
  }
}
check "the installer's header: 64-bit GUI, Windows 7 (system and subsystem 6.1)" \
  windows7_gui "$setup"
# The renderer leaves out a picture it cannot find without a word: the program's picture,
# which installer-side.svg takes from icon.svg, must be there, its two folders' colours with it.
side_has_icon() {
  local colour n
  for colour in '#F7D774' '#7DB8F0'; do
    n=$(convert "$work/a/side.bmp" -fuzz 1% -fill '#000000' +opaque "$colour" -fill '#FFFFFF' \
      -opaque "$colour" -colorspace Gray -format '%[fx:int(mean*w*h+0.5)]' info:)
    [ "$n" -ge 1000 ] || return 1
  done
}
check "the installer's page picture holds the program's icon" side_has_icon
top="tobrik-compare-$version"
zip_listing() {
  [ "$(unzip -Z1 "$zipfile")" = "$(printf '%s\n' "$top/" "$top/LICENSE.txt" "$top/README.txt" \
    "$top/tobrik_compare.exe")" ]
}
check "the zip holds the .exe, LICENSE.txt and README.txt in one folder" zip_listing
check "the zip's .exe is the build's" cmp <(unzip -p "$zipfile" "$top/tobrik_compare.exe") "$exe"
readme_form() {
  local r="$work/readme.txt"
  unzip -p "$zipfile" "$top/README.txt" >"$r"
  [ "$(head -c 3 "$r" | od -An -tx1 | tr -d ' \n')" = efbbbf ] &&
    iconv -f UTF-8 -t UTF-8 "$r" >/dev/null &&
    [ "$(grep -c $'\r$' "$r")" = "$(wc -l <"$r")" ] && [ "$(wc -l <"$r")" -gt 10 ] &&
    grep -q "$name $version" "$r" && grep -qF "${fact[COPYRIGHT]}" "$r" && ! grep -q @ "$r"
}
check "README.txt: UTF-8 with a BOM, CR LF, the version and copyright filled in" readme_form

# ---- Wine: a fresh prefix of its own, the Windows tests' settings ----
wdir="$out/installer"
prefix="$wdir/prefix"
wine_run="$wdir/wine-run"
wine64="$(command -v /usr/lib/wine/wine64 || command -v wine64 || command -v wine)"
wineserver="$(command -v /usr/lib/wine/wineserver || command -v wineserver)"
# Wine would make desktop menu entries for the Start-menu shortcut in the real home folder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export XDG_DATA_HOME="$out/installer/xdg/data" XDG_CONFIG_HOME="$out/installer/xdg/config"
[ -d "$wdir" ] && sh "$root/tests/windows/display.sh" down "$wdir"
rm -rf "$wdir"
mkdir -p "$wdir"
sed -e "s|@TOBRIK_WINEPREFIX@|$prefix|g" -e "s|@TOBRIK_WINE_DIR@|$wdir|g" \
  -e "s|@TOBRIK_WINE64@|$wine64|g" -e "s|@TOBRIK_WINESERVER@|$wineserver|g" \
  "$root/cmake/windows/wine-run.sh.in" >"$wine_run"
chmod 755 "$wine_run"
cp "$root/cmake/windows/prefix.reg.in" "$wdir/prefix.reg.utf8"
sh "$root/tests/windows/display.sh" up "$wdir"
trap 'sh "$root/tests/windows/display.sh" down "$wdir"' EXIT
DISPLAY="$(cat "$wdir/display")"
export DISPLAY

# A Windows folder of the prefix, as a Unix path.
known_folder() {
  local w
  w="$("$wine_run" cmd /c echo "%$1%" </dev/null | tr -d '\r')"
  "$wine_run" winepath -u "$w" </dev/null | tr -d '\r'
}
localappdata="$(known_folder LOCALAPPDATA)"
appdata="$(known_folder APPDATA)"
instdir="$localappdata/Programs/tobrik-compare"
instwin="$("$wine_run" winepath -w "$instdir" </dev/null | tr -d '\r')"
lnk="$appdata/Microsoft/Windows/Start Menu/Programs/$name.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\tobrik-compare'
key_exists() { "$wine_run" reg query "$key" </dev/null >/dev/null 2>&1; }
echo "== installer under Wine: $instwin"

# The programs of a name running in the prefix, by process id (Wine's process for a program
# is not the wrapper's child).
wine_pids() {
  local d
  for d in /proc/[0-9]*; do
    { tr '\0' ' ' <"$d/cmdline"; } 2>/dev/null | grep -qiF "$1" && echo "${d#/proc/}"
  done
  return 0
}
no_program() { [ -z "$(wine_pids "$1")" ]; }
# poll SECONDS COMMAND...: until COMMAND succeeds; a guard against a hang, not a measure.
poll() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

# ---- the first page, not silent ----
# The installer's windows on the screen: its pages' window, and a box it shows, which has the
# same title.
setup_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name "$name" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$name 安装" ] && echo "$w"
  done
  return 0
}
setup_title() { [ -n "$(setup_windows)" ]; }
# press_in WINDOW KEY: the key, as the user presses it in that window.
press_in() {
  xdotool windowfocus "$1" 2>/dev/null
  xdotool key "$2"
}
end_setup() {
  local p
  for p in $(wine_pids "$(basename "$setup")"); do kill -9 "$p" 2>/dev/null || true; done
}
"$wine_run" "$setup" </dev/null >"$wdir/setup-page.log" 2>&1 &
if poll 60 setup_title; then
  ok "the installer's first page opens with the Chinese title '$name 安装'"
  sleep 1 # its texts are drawn after the window maps
  import -window root "$wdir/setup-page1.png"
else
  bad "the installer's first page did not open (see $wdir/setup-page.log)"
fi
end_setup
{ wait; } 2>/dev/null

# ---- a system older than Windows 7 ----
# Wine tells the installer (by its name) that it runs on Windows Vista.
vista="HKCU\\Software\\Wine\\AppDefaults\\$(basename "$setup")"
"$wine_run" reg add "$vista" /v Version /d vista /f </dev/null >/dev/null 2>&1
nothing_installed() { [ ! -e "$instdir" ] && ! key_exists; }
# exits_with CODE COMMAND...: COMMAND ends with that exit code.
exits_with() {
  local want=$1 rc=0
  shift
  "$@" || rc=$?
  [ "$rc" = "$want" ] || echo "  exit code $rc, expected $want" >&2
  [ "$rc" = "$want" ]
}
silent_setup() { "$wine_run" "$setup" /S </dev/null >>"$wdir/$1.log" 2>&1; }
vista_silent() { exits_with 2 silent_setup vista && nothing_installed; }
check "on Windows Vista a silent install fails (exit code 2) and installs nothing" vista_silent
# Not silent: a box in place of the first page, and Enter (确定) ends the installer.
vista_box() {
  local pid w
  "$wine_run" "$setup" </dev/null >>"$wdir/vista.log" 2>&1 &
  pid=$!
  poll 60 setup_title || return 1
  sleep 1 # its text is drawn after the window maps
  import -window root "$wdir/setup-vista.png"
  w=$(setup_windows | head -n 1)
  press_in "$w" Return
  poll 20 no_program "$(basename "$setup")" || {
    end_setup
    return 1
  }
  exits_with 2 wait "$pid" && nothing_installed
}
check "on Windows Vista the installer says so in a box and ends, installing nothing" vista_box
"$wine_run" reg delete "$vista" /f </dev/null >/dev/null 2>&1

# ---- silent install ----
install_silently() { "$wine_run" "$setup" /S </dev/null >>"$wdir/install.log" 2>&1; }
check "silent install (/S) succeeds" install_silently
installed_files() {
  [ "$(cd "$instdir" && LC_ALL=C ls -A)" = "$(printf '%s\n' LICENSE.txt tobrik_compare.exe \
    uninstall.exe)" ] && cmp -s "$instdir/tobrik_compare.exe" "$exe"
}
check "installed: tobrik_compare.exe (the build's), LICENSE.txt, uninstall.exe" installed_files
check "the uninstaller's header: 64-bit GUI, Windows 7 (system and subsystem 6.1)" \
  windows7_gui "$instdir/uninstall.exe"
# Its target and its working folder (where the skin goes) are the installed program's.
shortcut() {
  [ -f "$lnk" ] || return 1
  local l target=false folder=false
  # Wine's links hold the paths as counted UTF-16 strings: the count may show as a character.
  local exe_win="${instwin,,}\\tobrik_compare.exe"
  while IFS= read -r l; do
    l=${l,,}
    [[ "$l" == "$exe_win" || "${l:1}" == "$exe_win" ]] && target=true
    [[ "$l" == "${instwin,,}" || "${l:1}" == "${instwin,,}" ]] && folder=true
  done < <(strings -e l "$lnk")
  $target && $folder
}
check "Start-menu shortcut '$name.lnk' to the installed .exe, starting in its folder" shortcut

# reg_value NAME: the value as `reg query` prints it (its type and data).
# reg prints in the console's code page, 936 under zh_CN.
reg_query() {
  "$wine_run" reg query "$key" </dev/null 2>/dev/null | iconv -f GB18030 -t UTF-8 | tr -d '\r'
}
reg_value() { sed -n "s/^ *$1 \{4\}\(REG_[A-Z_]*\) \{4\}\(.*\)$/\1 \2/p" <<<"$regs"; }
regs="$(reg_query)"
reg_is() {
  if [ "$(reg_value "$1")" = "$2" ]; then ok "uninstall entry: $1 = $2"; else
    bad "uninstall entry: $1 is '$(reg_value "$1")', expected '$2'"
  fi
}
reg_is DisplayName "REG_SZ $name"
reg_is DisplayVersion "REG_SZ $version"
reg_is Publisher "REG_SZ ${fact[PUBLISHER]}"
reg_is DisplayIcon "REG_SZ $instwin\\tobrik_compare.exe,0"
reg_is InstallLocation "REG_SZ $instwin"
reg_is UninstallString "REG_SZ \"$instwin\\uninstall.exe\""
reg_is QuietUninstallString "REG_SZ \"$instwin\\uninstall.exe\" /S"
reg_is NoModify "REG_DWORD 0x1"
reg_is NoRepair "REG_DWORD 0x1"
# In KB, as the list of programs shows it: what the folder holds, to the KB.
size_kb=$(($(cat "$instdir"/* | wc -c) / 1024))
estimated=$(reg_value EstimatedSize)
kb=-1
[[ "$estimated" =~ ^REG_DWORD\ 0x([0-9a-f]+)$ ]] && kb=$((16#${BASH_REMATCH[1]}))
if [ $((kb - size_kb)) -ge -1 ] && [ $((kb - size_kb)) -le 3 ]; then
  ok "uninstall entry: EstimatedSize $kb KB (files: $size_kb KB)"
else
  bad "uninstall entry: EstimatedSize is '$estimated', the files hold $size_kb KB"
fi

# ---- the installed .exe ----
if bash "$root/tests/e2e/windows_jobs.sh" "$instdir/tobrik_compare.exe" \
  "$out/tests/windows/notepad.exe" "$wine_run" "$prefix" >"$wdir/e2e.log" 2>&1; then
  ok "the installed .exe runs the end-to-end snapshot cycle and two-folder jobs"
else
  tail -n 30 "$wdir/e2e.log" >&2
  bad "the installed .exe fails the end-to-end script (see $wdir/e2e.log)"
fi

# ---- the installed .exe, running ----
# The checks made while it runs are made in a subshell (the end-to-end helpers set traps and
# globals of their own), which records each verdict; they are reported here afterwards.
recorded="$wdir/running.checks"
: >"$recorded"
record() {
  local what=$1
  shift
  if "$@"; then echo "ok $what" >>"$recorded"; else echo "bad $what" >>"$recorded"; fi
}
report_recorded() {
  local verdict what
  while read -r verdict what; do
    if [ "$verdict" = ok ]; then ok "$what"; else bad "$what"; fi
  done <"$recorded"
  : >"$recorded"
}
# What an install could change: the folder's files, the entry, the shortcut.
fingerprint() {
  (cd "$instdir" && LC_ALL=C ls -A && sha256sum -- *)
  reg_query
  [ -e "$lnk" ] && echo "shortcut"
  return 0
}
# setup_at_box: the installer started with its pages, walked through them with Enter until it
# shows a box over them (its window in $box, the pages' in $wizard).
box_up() {
  box=$(setup_windows | grep -vx "$wizard" | head -n 1)
  [ -n "$box" ]
}
setup_at_box() {
  local tries
  "$wine_run" "$setup" </dev/null >>"$wdir/running-setup.log" 2>&1 &
  poll 60 setup_title || return 1
  wizard=$(setup_windows | head -n 1)
  for ((tries = 0; tries < 8; tries++)); do
    press_in "$wizard" Return
    poll 3 box_up && return 0
  done
  return 1
}
setup_gone() { poll 20 no_program "$(basename "$setup")"; }
installed_again() {
  local regs
  regs="$(reg_query)"
  cmp -s "$instdir/LICENSE.txt" "$work/a/$top/LICENSE.txt" && [ -e "$lnk" ] &&
    [ "$(reg_value DisplayVersion)" = "REG_SZ $version" ] && [ -n "$(reg_value EstimatedSize)" ]
}

# What is checked while the installed program runs (in_place). A running copy holds its .exe:
# the uninstaller must refuse and take nothing away.
uninstall_refused() {
  ! "$wine_run" "$instdir/uninstall.exe" /S "_?=$instwin" </dev/null >/dev/null 2>&1 &&
    [ -f "$instdir/tobrik_compare.exe" ] && [ -f "$instdir/quorvel1.ini" ] &&
    [ -f "$instdir/uninstall.exe" ] && key_exists
}
# The fingerprint taken before an install over the running program, in $before.
unchanged() { [ "$(fingerprint)" = "$before" ]; }
silent_refused() { exits_with 2 silent_setup running-setup && unchanged; }
cancelled() {
  setup_at_box || return 1
  import -window root "$wdir/setup-running.png"
  press_in "$box" Escape # 取消
  setup_gone && unchanged
}
retried() {
  setup_at_box || return 1
  local p
  for p in $(wine_pids "$instdir/tobrik_compare.exe"); do kill -9 "$p"; done
  poll 20 no_program "$instdir/tobrik_compare.exe" || return 1
  press_in "$box" Return # 重试
  poll 60 installed_again
}

# Started in its own folder, as the shortcut starts it: one snapshot; then installs over it,
# which must change nothing while it runs; then the copy dies (killed), leaving its snapshots,
# its skin and a temporary file of a write in the folder.
# shellcheck disable=SC1091,SC2154 # the end-to-end helpers, and the scratch folder they make
in_place() (
  set +eu
  source "$root/tests/e2e/lib.sh"
  source "$root/tests/e2e/windows_lib.sh"
  trap 'end_setup; e2e_cleanup' EXIT
  e2e_make_work
  rmdir "$e2e_work/run"
  ln -s "$instdir" "$e2e_work/run"
  mkdir -p "$e2e_work/tree/sub"
  : >"$e2e_work/tree/sub/a.txt"
  win_start_app "$wine_run" "$instdir/tobrik_compare.exe" "$e2e_work/app.log"
  e2e_type_into 100 60 "$(win "$e2e_work/tree")"
  e2e_type_into 100 123 "$(win "$e2e_work/result.txt")"
  e2e_click 62 192 # 快照[1]
  e2e_answer_box "Tobrik文件对比工具" "snapshot 1"
  record "while the program runs the uninstaller refuses and takes nothing away" uninstall_refused
  # The installer too, before it writes anything. So that a write would show, the folder and
  # the entry differ from what it writes: a note in LICENSE.txt, an older version, no size,
  # no shortcut.
  printf 'a note of the user\r\n' >>"$instdir/LICENSE.txt"
  "$wine_run" reg add "$key" /v DisplayVersion /d 0.9.0 /f </dev/null >/dev/null 2>&1
  "$wine_run" reg delete "$key" /v EstimatedSize /f </dev/null >/dev/null 2>&1
  rm -f "$lnk"
  before="$(fingerprint)"
  record "while the program runs a silent install fails (exit code 2) and changes nothing" \
    silent_refused
  record "while the program runs the installer asks for it to be closed; 取消 ends it, nothing changed" \
    cancelled
  record "closed meanwhile, 重试 installs: files, entry and shortcut as a fresh install's" retried
  end_setup # its last page waits for 完成
  for p in $(wine_pids "$instdir/tobrik_compare.exe"); do kill -9 "$p"; done
  e2e_poll 20 no_program "$instdir/tobrik_compare.exe" || e2e_fail "the program does not die"
  : >"$instdir/.quorvel2.ini.4242-7.tmp"
)
left_behind() {
  [ "$(cd "$instdir" && LC_ALL=C ls -A)" = "$(printf '%s\n' .quorvel2.ini.4242-7.tmp \
    LICENSE.txt pf.skn quorvel1.ini quorvel3.ini tobrik_compare.exe uninstall.exe)" ]
}
in_place_logged() {
  in_place 2>"$wdir/in-place.log" || {
    tail -n 20 "$wdir/in-place.log" >&2
    return 1
  }
}
check "the installed .exe writes its snapshots and skin in its own folder" in_place_logged
report_recorded
check "a killed copy left quorvel1.ini, quorvel3.ini, pf.skn and a temporary file" left_behind

# Started in another folder (a shortcut's working folder changed, `start /d`): the installed
# copy still keeps its skin in its own folder, and writes nothing where it was started.
# shellcheck disable=SC1091,SC2154
elsewhere() (
  set +eu
  source "$root/tests/e2e/lib.sh"
  source "$root/tests/e2e/windows_lib.sh"
  trap 'win_end_installed; e2e_cleanup' EXIT
  win_end_installed() {
    local p
    for p in $(wine_pids "$instdir/tobrik_compare.exe"); do kill -9 "$p"; done
  }
  e2e_make_work
  rm -f "$instdir/pf.skn"
  win_start_app "$wine_run" "$instdir/tobrik_compare.exe" "$e2e_work/app.log"
  [ -f "$instdir/pf.skn" ] || e2e_fail "no pf.skn in the program's folder"
  [ -z "$(ls -A "$e2e_work/run")" ] || e2e_fail "written where it was started: $(ls -A "$e2e_work/run")"
  win_end_installed
  e2e_poll 20 no_program "$instdir/tobrik_compare.exe" || e2e_fail "the program does not die"
)
elsewhere_logged() {
  elsewhere 2>"$wdir/elsewhere.log" || {
    tail -n 20 "$wdir/elsewhere.log" >&2
    return 1
  }
}
check "started in another folder, the installed .exe keeps pf.skn in its own folder" \
  elsewhere_logged

# The uninstaller copies itself away and runs from there: done when its entry and its file are
# gone and the folder is gone too or keeps what the user put there (its last step).
uninstall_done() {
  [ ! -e "$instdir/uninstall.exe" ] && ! key_exists &&
    { [ ! -e "$instdir" ] || [ -n "$(ls -A "$instdir")" ]; }
}
# shellcheck disable=SC2031 # in_place's subshell changes nothing of ours
uninstall_silently() {
  "$wine_run" "$instdir/uninstall.exe" /S </dev/null >>"$wdir/install.log" 2>&1 &&
    poll 60 uninstall_done
}
check "silent uninstall (/S) succeeds" uninstall_silently
check "uninstalled: the program's folder is gone" test ! -e "$instdir"
check "uninstalled: the shortcut is gone" test ! -e "$lnk"
no_key() { ! key_exists; }
check "uninstalled: the uninstall entry is gone" no_key

# ---- the user's files in the program's folder stay, and their folder with them ----
check "silent install again" install_silently
mkdir -p "$instdir/备份"
printf 'mine\r\n' >"$instdir/我的笔记.txt"
printf 'mine\r\n' >"$instdir/quorvel1.ini.bak"
printf 'mine\r\n' >"$instdir/备份/quorvel1.ini"
check "silent uninstall with the user's files in the folder" uninstall_silently
users_kept() {
  [ "$(cd "$instdir" && find . | LC_ALL=C sort)" = "$(printf '%s\n' . ./quorvel1.ini.bak \
    ./备份 ./备份/quorvel1.ini ./我的笔记.txt | LC_ALL=C sort)" ]
}
check "uninstalled: only the user's files are left, in their folder" users_kept
all_gone() { [ ! -e "$lnk" ] && ! key_exists; }
check "uninstalled: the shortcut and the entry are gone" all_gone
rm -rf "$instdir"

echo "installer: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
