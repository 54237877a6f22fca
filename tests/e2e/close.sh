#!/usr/bin/env bash
# End to end: closing the window while a worker's message is on screen, or SIGTERM then, ends
# the program with exit code 0 and leaves no snapshot file; a second copy started from the same
# folder brings the first one forward and ends with 0, no box, leaving the first one working.
# Usage: close.sh EXECUTABLE
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: close.sh EXECUTABLE"

e2e_make_work
w="$e2e_work"
e2e_build_closer
mkdir -p "$w/fakebin"
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$w" >"$w/fakebin/xdg-open"
chmod +x "$w/fakebin/xdg-open"
export PATH="$w/fakebin:$PATH"

tree="$w/tree"
mkdir -p "$tree/a/b"
for i in 1 2 3; do echo "$i" >"$tree/a/b/f$i.txt"; echo "$i" >"$tree/g$i.txt"; done

e2e_start_xvfb
e2e_start_app "$exe"
first_pid=$e2e_app_pid
first_win=$e2e_win

# ---- a second copy from the same folder ----
(
    cd "$w/run" &&
        exec env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$w/xdg" \
            "$w/bin/tobrik_compare" </dev/null >"$w/second.log" 2>&1
) &
second_pid=$!
# It ends by itself: no box asks to close the window that holds the snapshots.
e2e_poll "$E2E_TIMEOUT" eval '! kill -0 '"$second_pid"' 2>/dev/null' ||
    e2e_fail "the second copy did not end (a box: $(for b in $(e2e_boxes); do xdotool getwindowname "$b"; done))"
wait "$second_pid"
second_rc=$?
[ "$second_rc" -eq 0 ] || e2e_fail "second copy ended with $second_rc, expected 0"
kill -0 "$first_pid" 2>/dev/null || e2e_fail "the first copy is gone"
e2e_log "ok: a second copy ends with 0 and no box"

# ---- close while the deep snapshot's completion message is on screen ----
e2e_win=$first_win
e2e_type_into 100 60 "$tree"
e2e_type_into 100 123 "$w/result.txt"
e2e_click 62 192 # 快照[1]
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no completion message after snapshot 1"
title="$(xdotool getwindowname "$e2e_box")"
[ "$title" = "Tobrik文件对比工具" ] || e2e_fail "box titled '$title' after snapshot 1"
[ -f "$w/bin/quorvel1.ini" ] || e2e_fail "snapshot 1 was not written"
e2e_close_app
[ "$e2e_app_rc" -eq 0 ] || e2e_fail "exit code $e2e_app_rc after closing during the message"
for f in quorvel1.ini quorvel2.ini quorvel3.ini; do
    [ ! -e "$w/bin/$f" ] || e2e_fail "$f left behind"
done
[ ! -e "$w/opened" ] || e2e_fail "the viewer was started"
e2e_log "ok: closing during the completion message ends with 0 and leaves nothing"

# ---- SIGTERM while the completion message is on screen: the same close as the user's ----
e2e_start_app "$exe"
e2e_type_into 100 60 "$tree"
e2e_type_into 100 123 "$w/result.txt"
e2e_click 62 192 # 快照[1]
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no completion message after snapshot 1"
[ -f "$w/bin/quorvel1.ini" ] || e2e_fail "snapshot 1 was not written"
kill -TERM "$e2e_app_pid"
e2e_poll "$E2E_TIMEOUT" eval '! e2e_app_alive' || e2e_fail "program did not exit after SIGTERM"
wait "$e2e_app_pid"
e2e_app_rc=$?
e2e_app_pid=""
[ "$e2e_app_rc" -eq 0 ] || e2e_fail "exit code $e2e_app_rc after SIGTERM, expected 0"
for f in quorvel1.ini quorvel2.ini quorvel3.ini; do
    [ ! -e "$w/bin/$f" ] || e2e_fail "$f left behind after SIGTERM"
done
e2e_log "ok: SIGTERM during the completion message ends with 0 and leaves nothing"
e2e_log "all checks passed"
