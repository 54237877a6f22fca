#!/usr/bin/env bash
# End to end on Windows, under Wine: a second copy from the same folder brings the first one
# back from minimised and ends with 0, without a box; a worker's completion message is owned by the
# window, which is disabled under it; closing the window during that message (a WM_CLOSE from
# outside: the title bar of a disabled window closes nothing), and during a running job, ends
# the program with 0 and leaves no snapshot file, no result file and no viewer call.
# Usage: windows_close.sh EXE FAKE_NOTEPAD WINE_RUN WINDOW_TOOL
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=windows_lib.sh
source "$here/windows_lib.sh"

exe=${1:-} notepad=${2:-} wine_run=${3:-} tool=${4:-}
[ -f "$exe" ] && [ -f "$notepad" ] && [ -x "$wine_run" ] && [ -f "$tool" ] ||
    e2e_fail "usage: windows_close.sh EXE FAKE_NOTEPAD WINE_RUN WINDOW_TOOL"
exe=$(realpath "$exe") notepad=$(realpath "$notepad") wine_run=$(realpath "$wine_run")
tool=$(realpath "$tool")

e2e_make_work
w="$e2e_work"
e2e_build_closer
cp "$exe" "$w/bin/tobrik_compare.exe"
cp "$notepad" "$w/bin/notepad.exe"
tree="$w/tree"
mkdir -p "$tree/a/b"
for i in 1 2 3; do
    echo "$i" >"$tree/a/b/f$i.txt"
    echo "$i" >"$tree/g$i.txt"
done
# A tree large enough that the job is still running when the window closes.
big="$w/big"
python3 - "$big" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(200):
    p = os.path.join(root, "d%03d" % d, "e%d" % (d % 7))
    os.makedirs(p)
    for f in range(150):
        open(os.path.join(p, "f%03d.txt" % f), "w").close()
PY

# window_tool COMMAND: the main window worked from outside (window_tool.c); its exit code.
window_tool() { "$wine_run" "$tool" "$1" </dev/null >/dev/null 2>&1; }
window_restored() { ! window_tool iconic; }

no_leftovers() {
    local what=$1 f
    for f in quorvel1.ini quorvel2.ini quorvel3.ini; do
        [ ! -e "$w/bin/$f" ] || e2e_fail "$what: $f left behind"
        ls "$w/bin/.$f".*.tmp >/dev/null 2>&1 && e2e_fail "$what: a new file of $f left behind"
    done
    [ ! -e "$w/bin/notepad-called.txt" ] || e2e_fail "$what: notepad was started"
}

win_display
win_start_app "$wine_run" "$w/bin/tobrik_compare.exe" "$w/app.log"
first_pid=$e2e_app_pid
first_win=$e2e_win

# ---- a second copy from the same folder, the first one minimised ----
window_tool minimize
e2e_poll "$E2E_TIMEOUT" window_tool iconic || e2e_fail "the first copy did not minimise"
(cd "$w/run" && exec "$wine_run" "$w/bin/tobrik_compare.exe" </dev/null >"$w/second.log" 2>&1) &
second_pid=$!
# It ends by itself: no box asks to close the window that holds the snapshots.
e2e_poll "$E2E_TIMEOUT" eval '! kill -0 '"$second_pid"' 2>/dev/null' ||
    e2e_fail "the second copy did not end (a box: $(for b in $(e2e_boxes); do xdotool getwindowname "$b"; done))"
wait "$second_pid"
second_rc=$?
[ "$second_rc" -eq 0 ] || e2e_fail "second copy ended with $second_rc, expected 0"
kill -0 "$first_pid" 2>/dev/null || e2e_fail "the first copy is gone"
window_restored || e2e_fail "the first copy is still minimised"
e2e_log "ok: a second copy brings the first one back and ends with 0, no box"

# ---- close while the snapshot's completion message is on screen ----
e2e_win=$first_win
e2e_type_into 100 60 "$(win "$tree")"
e2e_type_into 100 123 "$(win "$w/result.txt")"
e2e_click 62 192 # 快照[1]
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no completion message after snapshot 1"
[ -f "$w/bin/quorvel1.ini" ] || e2e_fail "snapshot 1 was not written"
window_tool owned || e2e_fail "the box is not owned by the window, or the window takes input"
start=$(e2e_now_ms)
window_tool close || e2e_fail "close request not sent"
e2e_poll "$E2E_TIMEOUT" eval '! e2e_app_alive' || e2e_fail "program did not exit after close"
wait "$e2e_app_pid"
e2e_app_rc=$?
e2e_app_pid=""
e2e_log "closed during the message in $(($(e2e_now_ms) - start)) ms"
[ "$e2e_app_rc" -eq 0 ] || e2e_fail "exit code $e2e_app_rc after closing during the message"
no_leftovers "closing during the message"
e2e_log "ok: closing during the completion message ends with 0 and leaves nothing"

# ---- close while a two-folder job runs ----
win_start_app "$wine_run" "$w/bin/tobrik_compare.exe" "$w/app2.log"
e2e_click 115 11 # 模式二
e2e_poll "$E2E_TIMEOUT" e2e_height_is 320 || e2e_fail "two-folder layout did not appear"
e2e_type_into 100 60 "$(win "$big")"
e2e_type_into 100 122 "$(win "$big")"
e2e_type_into 100 183 "$(win "$w/two.txt")"
# The job waits at a folder of the tree while the window closes (a fanotify hold, as root): a job
# this size can end before a close that only hoped to come in time. Wine cannot end a process
# whose thread waits in the held read, so the hold goes once the window is gone; the job, told
# to stop, then ends at its next step.
held=""
e2e_hold read "$big/d150/e3" && held=1
e2e_click 147 254 # 开始比较
if [ -n "$held" ]; then
    e2e_poll "$E2E_TIMEOUT" e2e_held || e2e_fail "the job never read the held folder"
else
    e2e_log "(no hold: needs root and fanotify; the close may come after the job)"
fi
start=$(e2e_now_ms)
"$e2e_work/close_window" "$e2e_win" || e2e_fail "close request not sent"
window_gone() { ! xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$e2e_win"; }
e2e_poll "$E2E_TIMEOUT" window_gone || e2e_fail "the window did not close during the job"
e2e_release
e2e_poll 60 eval '! e2e_app_alive' || e2e_fail "program did not exit after close"
wait "$e2e_app_pid"
e2e_app_rc=$?
e2e_app_pid=""
e2e_log "closed during the job in $(($(e2e_now_ms) - start)) ms"
[ "$e2e_app_rc" -eq 0 ] || e2e_fail "exit code $e2e_app_rc after closing during the job"
no_leftovers "closing during the job"
[ ! -e "$w/two.txt" ] || e2e_fail "closing during the job left a result file"
e2e_log "ok: closing during a job ends with 0 and leaves nothing"
e2e_log "all checks passed"
