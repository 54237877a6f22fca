#!/usr/bin/env bash
# The .deb as a user gets it: unpacked into a fresh root (dpkg -x), its files where a desktop
# looks for them, and that copy started under Xvfb by a user who cannot write its folder. One
# snapshot cycle, begun by keyboard (Tab between the fields, Enter on 快照[1]), must keep its
# snapshots and its skin in the user's cache folder (not the runtime folder, not the current
# folder), write the right result, show it in the installed viewer (not the desktop's opener)
# and leave nothing behind but the skin.
# Usage: installed.sh PACKAGE.deb     (E2E_KEEP=1 keeps the scratch folder)
#        installed.sh --installed     the package as installed in / (debian/tests runs this)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

deb="${1:-}"
[ "$deb" = --installed ] || { [ -n "$deb" ] && [ -f "$deb" ]; } ||
    e2e_fail "usage: installed.sh PACKAGE.deb | --installed"
for tool in dpkg Xvfb xdotool xdpyinfo iconv cmp setpriv; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
e2e_build_closer
if [ "$deb" = --installed ]; then
    root=""
else
    root="$w/root"
    dpkg -x "$deb" "$root" || e2e_fail "dpkg -x failed"
fi

id=org.tobrik.FolderCompare
for f in usr/bin/tobrik_compare usr/bin/tobrik_viewer "usr/share/applications/$id.desktop" \
    "usr/share/metainfo/$id.metainfo.xml" usr/share/man/man1/tobrik_compare.1.gz \
    usr/share/man/man1/tobrik_viewer.1.gz usr/share/man/zh_CN/man1/tobrik_compare.1.gz \
    usr/share/man/zh_CN/man1/tobrik_viewer.1.gz usr/share/doc/tobrik-compare/copyright \
    "usr/share/icons/hicolor/scalable/apps/$id.svg"; do
    [ -f "$root/$f" ] || e2e_fail "the package lacks /$f"
done
for size in 16 22 24 32 48 64 128 256; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || e2e_fail "the package lacks the ${size}x${size} icon"
    [ "$(file -b "$icon" | grep -o "$size x $size")" = "$size x $size" ] ||
        e2e_fail "the ${size}x${size} icon is $(file -b "$icon")"
done
exe="$root/usr/bin/tobrik_compare"

# As root (CI) the program runs as nobody; anyone else cannot write the unpacked usr/bin once
# it is read-only (nor the system's).
chmod 755 "$w"
[ -z "$root" ] || chmod 555 "$root/usr/bin"
bin_before="$(ls -A "$root/usr/bin")"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    user_dirs=("$w/run" "$w/xdg" "$w/home" "$w/out" "$w/tree")
    mkdir -p "${user_dirs[@]}"
    chown 65534:65534 "${user_dirs[@]}"
else
    mkdir -p "$w/home" "$w/out" "$w/tree"
fi
chmod 700 "$w/xdg"

mkdir -p "$w/fakebin"
cat >"$w/fakebin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$1" >"$w/out/opened"
EOS
chmod 755 "$w/fakebin" "$w/fakebin/xdg-open"

old="2020-01-02 03:04:05"
t="$w/tree"
mkfile() {
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$1" >"$1"
    touch -d "$old" "$1"
    [ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$t"
}
mkfile "$t/keep.txt"
mkfile "$t/gone.txt"
mkfile "$t/sub/changed.txt"

e2e_start_xvfb
e2e_start_cmd "${as_user[@]}" env -i PATH="$w/fakebin:/usr/bin:/bin" DISPLAY="$DISPLAY" \
    HOME="$w/home" XDG_RUNTIME_DIR="$w/xdg" LANG=C.UTF-8 "$exe"

folder="$w/home/.cache/tobrik-compare"
result="$w/out/result.txt"
failures=0
mismatch() {
    e2e_log "MISMATCH $*"
    failures=$((failures + 1))
}

# Keyboard: from the folder field, Tab passes its browse button and lands in the result field;
# three more reach 快照[1] (browse, the check box, then the button), and Enter presses it.
xdotool windowfocus --sync "$e2e_win" 2>/dev/null
e2e_click 100 60 # 目标编辑框
xdotool type --delay 8 -- "$t"
xdotool key Tab Tab
xdotool type --delay 8 -- "$result"
xdotool key Tab Tab Tab Return
e2e_answer_box "Tobrik文件对比工具" "snapshot 1 (Enter)"
for f in quorvel1.ini quorvel3.ini; do
    [ -f "$folder/$f" ] || mismatch "snapshot 1 wrote no $folder/$f"
done
[ "$(stat -c %a "$folder" 2>/dev/null)" = 700 ] || mismatch "$folder is not mode 700"
[ "$(ls -A "$root/usr/bin")" = "$bin_before" ] ||
    mismatch "files appeared beside the installed executable"

rm "$t/gone.txt"
mkfile "$t/new.txt"
touch -d "2021-06-07 08:09:10" "$t/sub/changed.txt"
e2e_click 158 192 # 快照[2]
e2e_answer_box "Tobrik文件对比工具" "snapshot 2"
[ -f "$folder/quorvel2.ini" ] || mismatch "snapshot 2 wrote no $folder/quorvel2.ini"
e2e_click 254 192 # 开始比较
e2e_answer_box "Tobrik文件夹比较工具" "snapshot comparison"

printf '%s\r\n' "*********新增的文件*********" "$t/new.txt" "*********被删除的文件*********" \
    "$t/gone.txt" "*********被修改过的文件*********" "$t/sub/changed.txt" |
    iconv -f UTF-8 -t GB18030 >"$w/expected.txt"
cmp -s "$w/expected.txt" "$result" || mismatch "result file: $(cmp "$w/expected.txt" "$result" 2>&1)"
# The installed viewer beside the executable shows it; the desktop's opener is not used.
if e2e_poll "$E2E_TIMEOUT" e2e_find_viewer "result.txt - Tobrik结果查看器"; then
    xdotool windowfocus --sync "$e2e_viewer" 2>/dev/null
    xdotool key Escape
    e2e_poll "$E2E_TIMEOUT" e2e_viewer_gone || mismatch "Esc did not close the viewer"
    e2e_viewer=""
else
    mismatch "the result was not shown in the viewer"
fi
[ ! -e "$w/out/opened" ] || mismatch "the desktop's opener was started: $(cat "$w/out/opened")"
cmp -s "$w/expected.txt" "$result" || mismatch "the result changed after it was shown"

e2e_close_app
[ "$e2e_app_rc" -eq 0 ] || mismatch "exit code $e2e_app_rc"
left="$(ls -A "$folder" 2>/dev/null)"
[ "$left" = pf.skn ] || mismatch "in $folder after close: '$left', expected pf.skn alone"
[ -z "$(find "$w/run" "$w/xdg" -mindepth 1)" ] || mismatch "files in the current or the runtime folder"

if [ "$failures" -ne 0 ]; then
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "installed copy: all checks passed"
