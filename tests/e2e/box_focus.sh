#!/usr/bin/env bash
# End to end under a window manager: a click on the main window while a job's message box is up
# leaves the box in front and active, so the Enter a user presses next answers it; then the
# focus is on the job's button, so the next Enter runs the job again.
# Usage: box_focus.sh EXECUTABLE
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: box_focus.sh EXECUTABLE"
for tool in Xvfb xdotool xdpyinfo xprop openbox; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
e2e_build_closer
e2e_start_xvfb
openbox --sm-disable >"$w/openbox.log" 2>&1 &
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
e2e_poll "$E2E_TIMEOUT" wm_up || e2e_fail "openbox did not start"
e2e_start_app "$exe"

mkdir -p "$w/tree"
echo a >"$w/tree/a.txt"
e2e_type_into 100 60 "$w/tree"        # 目标编辑框
e2e_type_into 100 123 "$w/result.txt" # 结果存放框
e2e_click 62 192                      # 快照[1]
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no box after snapshot 1"
title="$(xdotool getwindowname "$e2e_box")"
[ "$title" = "Tobrik文件对比工具" ] || e2e_fail "box titled '$title'"

box_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$e2e_box" ]; }
e2e_poll "$E2E_TIMEOUT" box_active || e2e_fail "the box did not come up active"
e2e_click 200 250 # an empty place of the window, below the buttons
e2e_poll 5 box_active || e2e_fail "after a click on the window the box is not the active window"
e2e_box_shown && [ "$(xdotool getwindowname "$e2e_box")" = "$title" ] ||
    e2e_fail "the box went away after a click on the window"
xdotool key Return # no windowfocus: the key goes where the window manager sends it
e2e_poll 5 e2e_box_gone || e2e_fail "Enter after the click did not answer the box"
e2e_log "ok: the box stays active over a click on the window and Enter answers it"

# The focus is back on 快照[1], the button that started the job: Enter, with no click, takes the
# snapshot again.
sleep 0.3
xdotool key Return
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "Enter after the job's box did not repeat the job"
e2e_answer_box "Tobrik文件对比工具" "snapshot 1 again, by Enter"
e2e_log "ok: after the job the focus is on its button"

e2e_close_app
[ "$e2e_app_rc" = 0 ] || e2e_fail "exit code $e2e_app_rc"
e2e_log "box_focus: passed"
