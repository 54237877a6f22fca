#!/usr/bin/env bash
# Screenshots of the real window in both layouts, a message box, the About box, the folder
# browser and the result-file dialog, for a person to look at. With openbox installed the
# window manager frames them (titles included) and the pictures are of the whole screen.
# Usage: screenshots.sh [EXECUTABLE] [OUTPUT-FOLDER]
#   EXECUTABLE     default: build/dev/tobrik_compare, else the first build/*/tobrik_compare
#   OUTPUT-FOLDER  default: build/e2e-shots/
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
if [ -z "$exe" ]; then
    for exe in "$root/build/dev/tobrik_compare" "$root"/build/*/tobrik_compare; do
        [ -x "$exe" ] && break
    done
fi
[ -x "$exe" ] || e2e_fail "no executable (give its path as the first argument)"
out="${2:-$root/build/e2e-shots}"
mkdir -p "$out" || e2e_fail "cannot create $out"
out="$(cd "$out" && pwd)"

e2e_make_work
e2e_build_closer
e2e_start_xvfb
framed=""
if command -v openbox >/dev/null 2>&1; then
    openbox --sm-disable >"$e2e_work/openbox.log" 2>&1 &
    wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    e2e_poll "$E2E_TIMEOUT" wm_up && framed=1 || e2e_log "openbox did not start; no frames"
fi
e2e_start_app "$exe"

# The window is mapped before Qt has painted it; wait until the screen shows the skin, not the
# blank background of a fresh window, so the picture is the finished one.
shot() { import -window "$1" "$2" || e2e_fail "import failed for $2"; }
# With frames, the whole screen, so that title bars show; else the window alone.
view() {
    if [ -n "$framed" ]; then shot root "$2"; else shot "$1" "$2"; fi
}
painted() {
    shot "$e2e_win" "$e2e_work/probe.png"
    [ "$(convert "$e2e_work/probe.png" -format '%k' info:)" -gt 8 ]
}
e2e_poll "$E2E_TIMEOUT" painted || e2e_fail "window never painted"

view "$e2e_win" "$out/snapshot-mode.png"
e2e_log "wrote $out/snapshot-mode.png"

# Empty fields: the warning box is the plainest message box the program shows.
e2e_click 62 192 # 快照[1]
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "warning box did not appear"
sleep 0.3 # only lets the box finish painting; nothing is asserted on time
view "$e2e_box" "$out/message-box.png"
e2e_log "wrote $out/message-box.png ('$(xdotool getwindowname "$e2e_box")')"
xdotool windowfocus "$e2e_box" 2>/dev/null
xdotool key Return
e2e_poll "$E2E_TIMEOUT" e2e_box_gone || e2e_fail "warning box did not close"

e2e_click 40 11 # nothing to switch yet; makes sure a repeated 模式一 click changes nothing
e2e_click 115 11 # 模式二
e2e_poll "$E2E_TIMEOUT" e2e_height_is 320 || e2e_fail "two-folder layout did not appear"
# The resize and the repaint reach the server separately; take the picture once the lowest
# control (the two-folder 开始比较 at top 226) shows on the new part of the window.
grown() {
    shot "$e2e_win" "$e2e_work/probe.png"
    [ "$(convert "$e2e_work/probe.png" -crop 104x56+95+226 +repage -format '%k' info:)" -gt 8 ]
}
e2e_poll "$E2E_TIMEOUT" grown || e2e_fail "two-folder layout never painted"
view "$e2e_win" "$out/two-folder-mode.png"
e2e_log "wrote $out/two-folder-mode.png"

e2e_click 300 15 # 关于
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "About box did not appear"
sleep 0.3 # only lets the box finish painting; nothing is asserted on time
view "$e2e_box" "$out/about-box.png"
e2e_log "wrote $out/about-box.png ('$(xdotool getwindowname "$e2e_box")')"
xdotool windowfocus "$e2e_box" 2>/dev/null
xdotool key Return
e2e_poll "$E2E_TIMEOUT" e2e_box_gone || e2e_fail "About box did not close"

# Qt's own dialogs, in Chinese; Escape cancels them (a cancelled browser empties its field).
dialog() {
    local what=$1 x=$2 y=$3 file=$4
    e2e_click "$x" "$y"
    e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "$what did not appear"
    sleep 0.5 # only lets the dialog list its folder and paint; nothing is asserted on time
    view "$e2e_box" "$out/$file"
    e2e_log "wrote $out/$file ('$(xdotool getwindowname "$e2e_box")')"
    xdotool windowfocus "$e2e_box" 2>/dev/null
    xdotool key Escape
    e2e_poll "$E2E_TIMEOUT" e2e_box_gone || e2e_fail "$what did not close"
}
dialog "folder browser" 300 61 folder-browser.png
dialog "file dialog" 300 183 file-dialog.png

# The shortest text a box shows ("已完成..." after a snapshot): the box still shows its title.
e2e_click 40 11 # 模式一
e2e_poll "$E2E_TIMEOUT" e2e_height_is 252 || e2e_fail "snapshot layout did not come back"
e2e_type_into 100 60 "$e2e_work/run"
e2e_type_into 100 123 "$e2e_work/result.txt"
e2e_click 62 192 # 快照[1]
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no box after snapshot 1"
sleep 0.3 # only lets the box finish painting; nothing is asserted on time
view "$e2e_box" "$out/done-box.png"
e2e_log "wrote $out/done-box.png ('$(xdotool getwindowname "$e2e_box")')"
xdotool windowfocus "$e2e_box" 2>/dev/null
xdotool key Return
e2e_poll "$E2E_TIMEOUT" e2e_box_gone || e2e_fail "the box after snapshot 1 did not close"

e2e_close_app
[ "$e2e_app_rc" -eq 0 ] || e2e_fail "exit code $e2e_app_rc"
e2e_log "done"
