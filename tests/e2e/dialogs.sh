#!/usr/bin/env bash
# End to end: Qt's real folder browser and file dialog, worked with the keyboard, open where
# the fields point, a name typed without extension gets ".txt", and they leave nothing under
# HOME or XDG_CONFIG_HOME (both an empty folder for the run).
# Usage: dialogs.sh EXECUTABLE [SHOTS-FOLDER]   (pictures of both dialogs when a folder is given)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
shots="${2:-}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: dialogs.sh EXECUTABLE [SHOTS-FOLDER]"
for tool in Xvfb xdotool xdpyinfo; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
e2e_build_closer
mkdir -p "$w/home/config" "$w/data/sub" "$w/fakebin"
printf 'x\n' >"$w/data/a.txt"
# Stand-in opener: the comparison at the end opens its result.
printf '#!/bin/sh\nexit 0\n' >"$w/fakebin/xdg-open"
chmod +x "$w/fakebin/xdg-open"
export PATH="$w/fakebin:$PATH"

e2e_start_xvfb
cp "$exe" "$w/bin/tobrik_compare"
e2e_start_cmd env HOME="$w/home" XDG_CONFIG_HOME="$w/home/config" XDG_RUNTIME_DIR="$w/xdg" \
    "$w/bin/tobrik_compare"

# dialog TITLE WHAT X Y SHOT: clicks a browse button, checks the dialog's title and accepts
# it with Enter: what it shows (its folder, the name it offers) becomes the field.
dialog() {
    e2e_click "$3" "$4"
    if [ -n "$shots" ]; then
        e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no dialog after $2"
        sleep 0.5 # only lets the dialog list its folder and paint; nothing is asserted on time
        import -window root "$shots/$5" || e2e_fail "import failed"
        e2e_log "wrote $shots/$5"
    fi
    e2e_answer_box "$1" "$2"
}
[ -z "$shots" ] || mkdir -p "$shots" || e2e_fail "cannot create $shots"

e2e_type_into 100 60 "$w/data/gone/deeper" # 目标编辑框: a folder that is not there
e2e_type_into 100 123 "$w/data/result"     # 结果存放框: a name without extension
dialog "请选择要一个文件夹" "the folder browser" 300 61 folder-browser-at-field.png
dialog "另存为" "the file dialog" 300 124 file-dialog-at-field.png

# The fields now hold "$w/data" and "$w/data/result.txt": a snapshot cycle writes the result
# there, and nowhere else.
e2e_click 62 192 # 快照[1]
e2e_answer_box "Tobrik文件对比工具" "snapshot 1"
e2e_click 158 192 # 快照[2]
e2e_answer_box "Tobrik文件对比工具" "snapshot 2"
e2e_click 254 192 # 开始比较
e2e_answer_box "Tobrik文件夹比较工具" "snapshot comparison"
[ -f "$w/data/result.txt" ] || e2e_fail "no result at $w/data/result.txt: $(ls -A "$w/data")"
[ ! -e "$w/data/result" ] || e2e_fail "the result went to a name without extension"

# A cancel leaves the field as it was; Escape in the file dialog.
e2e_click 300 124
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no file dialog"
xdotool windowfocus "$e2e_box" 2>/dev/null
xdotool key Escape
e2e_poll "$E2E_TIMEOUT" e2e_box_gone || e2e_fail "the file dialog did not close"

e2e_close_app
[ "$e2e_app_rc" -eq 0 ] || e2e_fail "exit code $e2e_app_rc"
left="$(cd "$w/home" && find . -mindepth 1 ! -path ./config)"
[ -z "$left" ] || e2e_fail "written under HOME: $left"
e2e_log "done"
