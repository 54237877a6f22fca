#!/usr/bin/env bash
# End to end: while a two-folder job runs, the real window's title tells how many files it has
# read, the count first ("已读取 1,234 个文件，按 Esc 取消 — …", as the X server has it); Esc,
# pressed on the keyboard, cancels the job: no message, no snapshot file, no result, the title
# back. Run again, the job ends and when its message comes up the title is the window's own.
# The job is held at a folder of the tree (a fanotify hold, as root) while the title is read, so
# what is seen is one moment; the program is stopped (SIGSTOP) while it is shot.
# Usage: progress.sh EXECUTABLE   (E2E_SHOTS=FOLDER: openbox draws the title bar, and the
# screenshot of that moment goes there)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: progress.sh EXECUTABLE"
for tool in Xvfb xdotool xdpyinfo xprop python3; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
e2e_build_closer
# 300 folders of 100 empty files, each in a folder of its own: runs of folders reach the
# listers before the walk comes to the last one, where the job is held.
tree="$w/tree"
python3 - "$tree" <<'PY' || e2e_fail "could not make the tree"
import os, sys
for d in range(300):
    p = os.path.join(sys.argv[1], "d%03d" % d, "e")
    os.makedirs(p)
    for f in range(100):
        open(os.path.join(p, "f%03d.txt" % f), "w").close()
PY
e2e_start_xvfb
if [ -n "${E2E_SHOTS:-}" ] && command -v openbox >/dev/null 2>&1; then
    openbox --sm-disable >"$w/openbox.log" 2>&1 &
    wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    e2e_poll "$E2E_TIMEOUT" wm_up || e2e_log "openbox did not start; no title bar"
fi
e2e_start_app "$exe"

# progress_watch PATTERN: reads the title until it shows a count (a count above 0 when the job
# lasts long enough), then stops the program, reads WM_NAME and shoots the screen, and lets it
# go on. Sets seen_title, seen_count; seen_count stays empty when the job ended first.
seen_title="" seen_count=""
progress_watch() {
    local re='^已读取 ([0-9]{1,3}(,[0-9]{3})*) 个文件，按 Esc 取消 — Tobrik文件夹比较工具 V1\.0$'
    local deadline=$(($(e2e_now_ms) + E2E_TIMEOUT * 1000)) t
    while [ "$(e2e_now_ms)" -lt "$deadline" ]; do
        t="$(xdotool getwindowname "$e2e_win" 2>/dev/null)"
        if [[ $t =~ $re ]] && [ "${BASH_REMATCH[1]}" != 0 ]; then
            kill -STOP "$e2e_app_pid"
            seen_title="$(xprop -id "$e2e_win" -notype _NET_WM_NAME | sed 's/^[^"]*"//; s/"$//')"
            seen_count="${BASH_REMATCH[1]}"
            [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/progress-title.png"
            kill -CONT "$e2e_app_pid"
            return 0
        fi
        [ -n "$t" ] || return 1
        e2e_box_shown && return 1
        sleep 0.01
    done
    return 1
}

res="$w/out/two.txt"
mkdir -p "$w/out"
e2e_click 115 11 # 模式二
e2e_poll "$E2E_TIMEOUT" e2e_height_is 320 || e2e_fail "two-folder layout did not appear"
e2e_type_into 100 60 "$tree"  # 目标编辑框: folder A
e2e_type_into 100 122 "$tree" # 目标编辑框1: folder B, the same tree once more
e2e_type_into 100 183 "$res"  # 结果存放框
# The job waits at the last folder of pass A (every other one read and counted before it) until
# the count has been seen and Esc pressed: a job this size ends in a fraction of a second.
held=""
e2e_hold read "$tree/d299/e" && held=1
e2e_click 147 254             # 开始比较 (two folders, deep)

failures=0
mismatch() {
    e2e_log "MISMATCH $*"
    failures=$((failures + 1))
}
if progress_watch; then
    e2e_log "title during the job: '$seen_title'"
    [ "$seen_title" = "已读取 $seen_count 个文件，按 Esc 取消 — Tobrik文件夹比较工具 V1.0" ] ||
        mismatch "_NET_WM_NAME '$seen_title' is not the title xdotool read"
else
    mismatch "no count in the title while the job ran"
fi

# ---- Esc cancels it ----
if [ -n "$held" ]; then
    e2e_poll "$E2E_TIMEOUT" e2e_held || mismatch "the job never read the held folder"
    xdotool windowfocus --sync "$e2e_win" 2>/dev/null
    xdotool key Escape
    e2e_release
    own_title() { [ "$(xdotool getwindowname "$e2e_win" 2>/dev/null)" = "$E2E_MAIN_TITLE" ]; }
    e2e_poll "$E2E_TIMEOUT" own_title || mismatch "the title did not come back after Esc"
    e2e_poll "$E2E_TIMEOUT" eval '! ls "$w/bin" | grep -q "quorvel"' ||
        mismatch "the cancelled job left $(ls "$w/bin" | grep quorvel | tr '\n' ' ')"
    sleep 0.5
    e2e_box_shown && e2e_fail "a box came up after Esc: '$(xdotool getwindowname "$e2e_box")'"
    [ ! -e "$res" ] || mismatch "the cancelled job wrote a result"
    e2e_log "ok: Esc cancelled the job, nothing left"
else
    e2e_log "skipped: Esc during the job (holding a job needs root and fanotify)"
    e2e_poll "$E2E_TIMEOUT" e2e_box_shown && e2e_answer_box "Tobrik文件夹比较工具" "the unheld job"
fi

# ---- run again, to its end ----
e2e_click 147 254 # 开始比较, given back by the cancel
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no message at the end of the job"
main_title="$(xdotool getwindowname "$e2e_win")"
if [ "$main_title" = "$E2E_MAIN_TITLE" ]; then
    e2e_log "ok: own title when '$(xdotool getwindowname "$e2e_box")' came up"
else
    mismatch "title '$main_title' when the job's message came up"
fi
e2e_answer_box "Tobrik文件夹比较工具" "two-folder job over $tree"
[ -s "$res" ] || mismatch "no result after the job ran again"

e2e_no_box
e2e_close_app
[ "$e2e_app_rc" -eq 0 ] || mismatch "exit code: $e2e_app_rc, expected 0"
if [ "$failures" -ne 0 ]; then
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "all checks passed"
