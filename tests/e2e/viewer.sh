#!/usr/bin/env bash
# End to end: the tool and the result viewer side by side, as built and as installed. A real
# snapshot comparison ends with the viewer's window showing the result (not the desktop's
# opener); in it, the folder of a line opens in the file manager (a stand-in opener records
# it), Esc closes it, and the result file is the same byte for byte. A screenshot of the
# viewer is left in the scratch folder (E2E_KEEP=1 keeps it).
# Usage: viewer.sh TOOL VIEWER
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
viewer="${2:-}"
[ -x "$exe" ] && [ -x "$viewer" ] || e2e_fail "usage: viewer.sh TOOL VIEWER"
for tool in Xvfb xdotool xdpyinfo iconv cmp import; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
e2e_build_closer
cp "$viewer" "$w/bin/tobrik_viewer"

mkdir -p "$w/fakebin"
cat >"$w/fakebin/xdg-open" <<EOF2
#!/bin/sh
{ printf 'argc=%s\n' "\$#"; for a in "\$@"; do printf 'arg=%s\n' "\$a"; done; } >"$w/opened.tmp"
mv "$w/opened.tmp" "$w/opened"
EOF2
chmod +x "$w/fakebin/xdg-open"
export PATH="$w/fakebin:$PATH"

old="2020-01-02 03:04:05"
mk() {
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$1" >"$1"
    touch -d "$old" "$1"
}
t="$w/tree"
mk "$t/新 文件夹/报告 2024.txt"
mk "$t/gone.txt"
mk "$t/sub/changed.txt"

failures=0
mismatch() {
    e2e_log "MISMATCH $*"
    failures=$((failures + 1))
}

e2e_start_xvfb
e2e_start_app "$exe"
res="$w/out/viewer result.txt" # typed: xdotool types ASCII reliably, the names below are made
mkdir -p "$w/out"
e2e_type_into 100 60 "$t"     # 目标编辑框
e2e_type_into 100 123 "$res"  # 结果存放框
e2e_click 62 192              # 快照[1]
e2e_answer_box "Tobrik文件对比工具" "snapshot 1"
rm "$t/gone.txt"
mk "$t/新 文件夹/新的.txt"
touch -d "2021-06-07 08:09:10" "$t/sub/changed.txt"
e2e_click 158 192 # 快照[2]
e2e_answer_box "Tobrik文件对比工具" "snapshot 2"
e2e_click 254 192 # 开始比较
e2e_answer_box "Tobrik文件夹比较工具" "snapshot comparison"

printf '%s\r\n' "*********新增的文件*********" "$t/新 文件夹/新的.txt" "*********被删除的文件*********" \
    "$t/gone.txt" "*********被修改过的文件*********" "$t/sub/changed.txt" |
    iconv -f UTF-8 -t GB18030 >"$w/expected.txt"
cmp -s "$w/expected.txt" "$res" || mismatch "result file: $(cmp "$w/expected.txt" "$res" 2>&1)"

title="viewer result.txt - Tobrik结果查看器"
e2e_poll "$E2E_TIMEOUT" e2e_find_viewer "$title" || {
    cat "$w/app.log" >&2
    e2e_fail "no viewer window titled '$title'"
}
e2e_log "viewer window $e2e_viewer"
[ ! -e "$w/opened" ] || mismatch "the desktop's opener was started as well: $(cat "$w/opened")"
sleep 0.5 # the first paint; the picture is for a person, nothing is measured
import -window root "$w/viewer.png" || mismatch "no screenshot"

# Line 2 is the new file: its folder opens through the menu (Alt+F, then D).
xdotool windowfocus --sync "$e2e_viewer" 2>/dev/null
xdotool key Down
xdotool key alt+f
sleep 0.3
xdotool key d
e2e_poll "$E2E_TIMEOUT" test -f "$w/opened" || mismatch "the folder was not opened"
printf 'argc=1\narg=%s\n' "$t/新 文件夹" >"$w/opened.expected"
[ -f "$w/opened" ] && ! cmp -s "$w/opened.expected" "$w/opened" &&
    mismatch "the opener got $(cat "$w/opened"), expected $(cat "$w/opened.expected")"

pid="$(xdotool getwindowpid "$e2e_viewer" 2>/dev/null)"
xdotool windowfocus --sync "$e2e_viewer" 2>/dev/null
xdotool key Escape
e2e_poll "$E2E_TIMEOUT" e2e_viewer_gone || mismatch "Esc did not close the viewer"
e2e_poll "$E2E_TIMEOUT" eval '! kill -0 "$pid" 2>/dev/null' || mismatch "the viewer did not end"
e2e_viewer=""
cmp -s "$w/expected.txt" "$res" || mismatch "the viewer changed the result file"

e2e_close_app
[ "$e2e_app_rc" -eq 0 ] || mismatch "exit code $e2e_app_rc"
if [ "$failures" -ne 0 ]; then
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "viewer: all checks passed"
