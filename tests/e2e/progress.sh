#!/usr/bin/env bash
# End to end: while a two-folder job runs over a big tree, the real window's title tells how
# many files it has read ("… — 已读取 1,234 个文件", as the X server has it); when the job's
# message comes up, the title is the window's own again. The program is stopped (SIGSTOP) for
# the moment the title is read and the screen is shot, so what is seen is one moment.
# Usage: progress.sh EXECUTABLE [TREE]   (TREE: a big folder to read, default /usr;
# E2E_SHOTS=FOLDER: openbox draws the title bar, and the screenshot of that moment goes there)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
tree="${2:-/usr}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: progress.sh EXECUTABLE [TREE]"
for tool in Xvfb xdotool xdpyinfo xprop; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done
[ -d "$tree" ] || e2e_fail "no folder $tree"

e2e_make_work
w="$e2e_work"
e2e_build_closer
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
    local re='^Tobrik文件夹比较工具 V1\.0 — 已读取 ([0-9]{1,3}(,[0-9]{3})*) 个文件$'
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
e2e_click 147 254             # 开始比较 (two folders, deep)

failures=0
if progress_watch; then
    e2e_log "title during the job: '$seen_title'"
    [ "$seen_title" = "Tobrik文件夹比较工具 V1.0 — 已读取 $seen_count 个文件" ] || {
        e2e_log "MISMATCH _NET_WM_NAME '$seen_title' is not the title xdotool read"
        failures=$((failures + 1))
    }
else
    e2e_log "MISMATCH no count in the title while the job ran over $tree"
    failures=$((failures + 1))
fi

# The job's message: by then the window has its own title again.
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no message at the end of the job"
main_title="$(xdotool getwindowname "$e2e_win")"
if [ "$main_title" = "$E2E_MAIN_TITLE" ]; then
    e2e_log "ok: own title when '$(xdotool getwindowname "$e2e_box")' came up"
else
    e2e_log "MISMATCH title '$main_title' when the job's message came up"
    failures=$((failures + 1))
fi
e2e_answer_box "Tobrik文件夹比较工具" "two-folder job over $tree"

e2e_no_box
e2e_close_app
[ "$e2e_app_rc" -eq 0 ] || {
    e2e_log "MISMATCH exit code: $e2e_app_rc, expected 0"
    failures=$((failures + 1))
}
if [ "$failures" -ne 0 ]; then
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "all checks passed"
