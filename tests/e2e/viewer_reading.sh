#!/usr/bin/env bash
# End to end: the result viewer as a place to read a result, by the keys a user presses. On a
# result in walk order (a "€" as code page 936 writes it, a four-byte form, a "␊"), Ctrl+R sorts
# it by path, Ctrl+H and "/tmp" + Enter hide a folder, Esc goes back to the text (the window
# stays), Ctrl+Shift+S and a name typed into the file dialog save the lines shown as UTF-8,
# byte for byte; Esc closes the viewer and the result is the same byte for byte. Screenshots
# are left in the scratch folder (E2E_KEEP=1 keeps it).
# Usage: viewer_reading.sh VIEWER
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

viewer="${1:-}"
[ -x "$viewer" ] || e2e_fail "usage: viewer_reading.sh VIEWER"
for tool in Xvfb xdotool xdpyinfo iconv cmp import; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
mkdir -p "$w/res" "$w/out" "$w/home"
res="$w/res/walk result.txt"
gb() { iconv -f UTF-8 -t GB18030; }
{
    printf '%s\r\n' "*********新增的文件*********" "/srv/b/x.txt" "/tmp/t.txt" "/srv/a/y.txt" \
        "/srv/a b/z.txt" | gb
    printf '/srv/\x80/\x95\x32\x82\x36.txt\r\n' # "€" as code page 936 has it, then "𠀀"
    printf '%s\r\n' "/srv/a/换行␊名.txt" "*********被删除的文件*********" "/tmp/gone" "/srv/c" | gb
} >"$res"
cp "$res" "$w/res.orig"
printf '%s\n' "*********新增的文件*********" "/srv/a/y.txt" "/srv/a/换行␊名.txt" \
    "/srv/a b/z.txt" "/srv/b/x.txt" "/srv/€/𠀀.txt" "*********被删除的文件*********" \
    "/srv/c" >"$w/expected.txt"

failures=0
mismatch() {
    e2e_log "MISMATCH $*"
    failures=$((failures + 1))
}

e2e_start_xvfb
HOME="$w/home" XDG_RUNTIME_DIR="$w/xdg" "$viewer" "$res" >"$w/viewer.log" 2>&1 &
title="walk result.txt - Tobrik结果查看器"
e2e_poll "$E2E_TIMEOUT" e2e_find_viewer "$title" || {
    cat "$w/viewer.log" >&2
    e2e_fail "no viewer window titled '$title'"
}
e2e_log "viewer window $e2e_viewer"
xdotool windowfocus --sync "$e2e_viewer" 2>/dev/null
xdotool key ctrl+r
xdotool key ctrl+h
xdotool type --delay 20 "/tmp"
xdotool key Return Escape
sleep 0.5 # the paint; the picture is for a person, nothing is measured
import -window root "$w/sorted-hidden.png" || mismatch "no screenshot"

dialog_shown() { xdotool search --onlyvisible --name "另存为 UTF-8 文本" >/dev/null 2>&1; }
xdotool key ctrl+shift+s
e2e_poll "$E2E_TIMEOUT" dialog_shown || mismatch "Ctrl+Shift+S showed no file dialog"
import -window root "$w/save-dialog.png" || mismatch "no screenshot"
# The name field holds the offered name, selected: typing replaces it.
xdotool type --delay 10 "$w/out/saved.txt"
xdotool key Return
e2e_poll "$E2E_TIMEOUT" test -s "$w/out/saved.txt" || mismatch "nothing was saved"
cmp -s "$w/expected.txt" "$w/out/saved.txt" ||
    mismatch "saved text: $(cmp "$w/expected.txt" "$w/out/saved.txt" 2>&1)"
leftovers=$(find "$w/out" -mindepth 1 ! -name saved.txt)
[ -z "$leftovers" ] || mismatch "left beside it: $leftovers"

pid="$(xdotool getwindowpid "$e2e_viewer" 2>/dev/null)"
xdotool windowfocus --sync "$e2e_viewer" 2>/dev/null
xdotool key Escape
e2e_poll "$E2E_TIMEOUT" e2e_viewer_gone || mismatch "Esc did not close the viewer"
e2e_poll "$E2E_TIMEOUT" eval '! kill -0 "$pid" 2>/dev/null' || mismatch "the viewer did not end"
e2e_viewer=""
cmp -s "$w/res.orig" "$res" || mismatch "the viewer changed the result file"

if [ "$failures" -ne 0 ]; then
    cat "$w/viewer.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "viewer reading: all checks passed"
