#!/usr/bin/env bash
# End to end on Wayland: the real executable as a native client of weston (headless backend),
# started as a desktop starts it (WAYLAND_DISPLAY set, no DISPLAY, no QT_QPA_PLATFORM), driven
# through weston's seat. Its window keeps room for its taller layout on a 760-px screen, both
# layouts come and go, a double click on the title bar leaves it as it is (it has no maximize), a snapshot cycle writes its result with its boxes answered by the
# keyboard, the About box is a window of its own with its title, the title bar shows the count
# while a pass runs (the pass held at a folder) and Esc cancels it, and a second copy started
# without an activation token ends with the box that says the first one asks for attention.
# Usage: wayland.sh EXECUTABLE   (E2E_SHOTS=FOLDER keeps screenshots of the main window, the
# About box, a job's box and the busy title; E2E_KEEP=1 keeps the scratch folder)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=wayland_lib.sh
source "$here/wayland_lib.sh"

exe="${1:-}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: wayland.sh EXECUTABLE"
command -v convert >/dev/null && command -v compare >/dev/null ||
    wl_skip "no ImageMagick (convert, compare)"

e2e_make_work
w="$e2e_work"
mkdir -p "$w/fakebin" "$w/out"
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$w" >"$w/fakebin/xdg-open"
chmod +x "$w/fakebin/xdg-open"
export PATH="$w/fakebin:$PATH"
wl_start_weston

failures=0
mismatch() {
    e2e_log "MISMATCH $*"
    failures=$((failures + 1))
}
shot() { [ -z "${E2E_SHOTS:-}" ] || wl_shot "$E2E_SHOTS/$1" || e2e_log "no screenshot $1"; }

wl_start_app "$exe"
grep -q '^WAYLAND_DISPLAY=' <(tr '\0' '\n' </proc/"$e2e_app_pid"/environ) ||
    mismatch "the program was not started with WAYLAND_DISPLAY"
# ---- the window: its size, the room for 模式二, not maximized ----
[ "$wl_w" = $((342 + 2 * WL_FRAME_LEFT)) ] || mismatch "window width $wl_w"
wl_main_height_is 252 || mismatch "snapshot layout: window height $wl_h"
[ $((wl_y + 320 + WL_FRAME_TOP + WL_FRAME_BOTTOM)) -le $WL_SCREEN_H ] ||
    mismatch "placed at y=$wl_y: 模式二 would run off the ${WL_SCREEN_H}-px screen"
[ "$wl_max" = 0 ] || mismatch "the window starts maximized"
shot wayland-main.png

# ---- layouts ----
wl_click 115 11 # 模式二
e2e_poll "$E2E_TIMEOUT" wl_main_height_is 320 || mismatch "two-folder layout: window height $wl_h"
[ $((wl_y + wl_h)) -le $WL_SCREEN_H ] || mismatch "模式二 runs off the screen: y=$wl_y h=$wl_h"
wl_click 30 11 # 模式一
e2e_poll "$E2E_TIMEOUT" wl_main_height_is 252 || mismatch "back to the snapshot layout: height $wl_h"
e2e_log "layouts checked"

# ---- no maximize: the bar offers none, and a double click on it (a desktop's usual way to
# maximize) leaves the window as it is ----
before="$wl_x $wl_y $wl_w $wl_h"
bar_x=$((wl_x + 100)) bar_y=$((wl_y + 12))
wl_click_at $bar_x $bar_y
wl_click_at $bar_x $bar_y
sleep 0.5
e2e_app_alive || e2e_fail "the program died of a double click on its title bar"
wl_find_main && [ "$wl_max" = 0 ] && [ "$wl_x $wl_y $wl_w $wl_h" = "$before" ] ||
    mismatch "after a double click on the title bar: maximized=$wl_max ${wl_w}x$wl_h"
e2e_log "maximize refused"

# ---- a box: About, a window of its own with its title ----
wl_click 300 13 # 关于
e2e_poll "$E2E_TIMEOUT" wl_box_shown || mismatch "no About box"
[ "$wl_box_title" = "你好，朋友！" ] || mismatch "About box titled '$wl_box_title'"
shot wayland-box.png
wl_answer_box "你好，朋友！" "关于"

# ---- a snapshot cycle ----
t="$w/tree"
mkdir -p "$t/a" "$t/b"
echo 1 >"$t/a/one.txt"
echo 2 >"$t/b/two.txt"
res="$w/out/result.txt"
wl_type_into 100 60 "$t"    # 目标编辑框
wl_type_into 100 123 "$res" # 结果存放框
wl_click 62 192             # 快照[1]
e2e_poll "$E2E_TIMEOUT" wl_box_shown && shot wayland-job-box.png
wl_answer_box "Tobrik文件对比工具" "snapshot 1"
echo 3 >"$t/a/new.txt"
rm "$t/b/two.txt"
wl_click 158 192 # 快照[2]
wl_answer_box "Tobrik文件对比工具" "snapshot 2"
wl_click 254 192 # 开始比较
wl_answer_box "Tobrik文件夹比较工具" "snapshot comparison"
printf '%s\r\n' "*********新增的文件*********" "$t/a/new.txt" "*********被删除的文件*********" \
    "$t/b/two.txt" "*********被修改过的文件*********" | iconv -f UTF-8 -t GB18030 >"$w/expected.txt"
cmp -s "$w/expected.txt" "$res" || mismatch "result: $(od -c "$res" | head -20)"
e2e_poll "$E2E_TIMEOUT" test -s "$w/opened" || mismatch "the result was not opened"
e2e_log "snapshot cycle checked"

# ---- the title bar during a pass, and Esc ----
python3 - "$w/big" <<'PY' || e2e_fail "could not make the tree"
import os, sys
for d in range(300):
    p = os.path.join(sys.argv[1], "d%03d" % d, "e")
    os.makedirs(p)
    for f in range(100):
        open(os.path.join(p, "f%03d.txt" % f), "w").close()
PY
busy_re='^已读取 ([0-9]{1,3}(,[0-9]{3})*) 个文件，按 Esc 取消 — Tobrik文件夹比较工具 V1\.0$'
busy_title=""
busy_shown() {
    local x y w h max act pid title
    while read -r x y w h max act pid title; do
        [ "$pid" = "$e2e_app_pid" ] && [[ $title =~ $busy_re ]] && [ "${BASH_REMATCH[1]}" != 0 ] &&
            busy_title=$title && return 0
    done < <(wl_views)
    return 1
}
wl_type_into 100 60 "$w/big"
wl_bar_shot "$w/bar-idle.png" || mismatch "no screenshot of the idle title bar"
# Held at the last folder, once runs of the 599 before it have reached the listers.
if e2e_hold read "$w/big/d299/e"; then
    wl_click 62 192 # 快照[1]
    e2e_poll "$E2E_TIMEOUT" e2e_held || mismatch "the pass never read the held folder"
    if e2e_poll "$E2E_TIMEOUT" busy_shown; then
        e2e_log "title during the pass: '$busy_title'"
        # What the output shows, not only what the compositor was told.
        main_pos() {
            local x y w h max act pid title
            while read -r x y w h max act pid title; do
                [ "$pid" = "$e2e_app_pid" ] && [ "$title" = "$busy_title" ] &&
                    wl_x=$x wl_y=$y wl_w=$w && return 0
            done < <(wl_views)
            return 1
        }
        main_pos && wl_shot "$w/busy.png" &&
            convert "$w/busy.png" -crop "${wl_w}x${WL_FRAME_TOP}+${wl_x}+${wl_y}" +repage "$w/bar-busy.png"
        [ -z "${E2E_SHOTS:-}" ] || cp "$w/busy.png" "$E2E_SHOTS/wayland-busy-title.png"
        diff_px=$(compare -metric AE "$w/bar-idle.png" "$w/bar-busy.png" null: 2>&1)
        [ "${diff_px%% *}" != 0 ] || mismatch "the title bar still shows the plain title during the pass"
    else
        mismatch "no count in the title while the pass ran"
    fi
    wl_key Escape
    e2e_release
    wl_own_title() { wl_find_main; }
    e2e_poll "$E2E_TIMEOUT" wl_own_title || mismatch "the title did not come back after Esc"
    sleep 0.5
    wl_box_shown && mismatch "a box came up after Esc: '$wl_box_title'"
    wl_bar_shot "$w/bar-after.png"
    diff_px=$(compare -metric AE "$w/bar-idle.png" "$w/bar-after.png" null: 2>&1)
    [ "${diff_px%% *}" = 0 ] || mismatch "the title bar differs from its idle look after Esc ($diff_px px)"
    e2e_log "busy title checked"
else
    e2e_log "skipped: the title during a pass (holding a pass needs root and fanotify)"
fi

# ---- a second copy without an activation token ----
(cd "$w/run" && exec env -u DISPLAY -u QT_QPA_PLATFORM -u XDG_ACTIVATION_TOKEN \
    XDG_RUNTIME_DIR="$w/xdg" WAYLAND_DISPLAY="$wl_name" "$w/bin/tobrik_compare" \
    </dev/null >"$w/second.log" 2>&1) &
second=$!
second_box() {
    local x y ww h max act pid title
    while read -r x y ww h max act pid title; do
        [ "$pid" = "$second" ] && second_title=$title && return 0
    done < <(wl_views)
    return 1
}
second_title=""
if e2e_poll "$E2E_TIMEOUT" second_box; then
    [ "$second_title" = "Tobrik文件夹比较工具" ] || mismatch "the second copy's box is titled '$second_title'"
    wl_key Return
else
    mismatch "the second copy showed no box"
fi
e2e_poll "$E2E_TIMEOUT" eval '! kill -0 $second 2>/dev/null' || mismatch "the second copy did not end"
wait "$second"
rc=$?
[ "$rc" = 0 ] || mismatch "the second copy ended with $rc"
e2e_app_alive || mismatch "the first copy is gone"

# ---- the close button of the program's own title bar ----
wl_find_main
wl_click_at $((wl_x + wl_w - 1 - 17)) $((wl_y + 14))
e2e_poll "$E2E_TIMEOUT" eval '! e2e_app_alive' || mismatch "the title bar's close did not end the program"
wait "$e2e_app_pid"
e2e_app_rc=$?
e2e_app_pid=""
[ "$e2e_app_rc" = 0 ] || mismatch "exit code $e2e_app_rc after the close"
left="$(ls -A "$w/bin" | grep -v '^tobrik_compare$' | grep -v '^pf\.skn$')"
[ -z "$left" ] || mismatch "left after the close: $left"

if [ "$failures" -ne 0 ]; then
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "all checks passed"
