#!/usr/bin/env bash
# End to end on Windows: while tobrik_compare.exe runs a two-folder job under Wine over a tree
# of 30,000 files, its window's title (as Wine gives it to the X server) tells how many files
# it has read, the count first; Esc on the keyboard cancels the job (no message, no snapshot
# file, no result); run again, when the job's message comes up the title is the window's own.
# The program is stopped (SIGSTOP) for the moment the title is read and the screen is shot.
# Usage: windows_progress.sh EXE FAKE_NOTEPAD WINE_RUN   (E2E_SHOTS=FOLDER keeps the
# screenshot of that moment there; E2E_DISPLAY=:N uses that X server instead of a new one)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=windows_lib.sh
source "$here/windows_lib.sh"

exe=${1:-} notepad=${2:-} wine_run=${3:-}
[ -f "$exe" ] && [ -f "$notepad" ] && [ -x "$wine_run" ] ||
    e2e_fail "usage: windows_progress.sh EXE FAKE_NOTEPAD WINE_RUN"
exe=$(realpath "$exe") notepad=$(realpath "$notepad") wine_run=$(realpath "$wine_run")
for tool in Xvfb xdotool xdpyinfo xprop python3; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
e2e_build_closer
cp "$exe" "$w/bin/tobrik_compare.exe"
cp "$notepad" "$w/bin/notepad.exe"

# 60 folders of 500 empty files: big enough that Wine's listings take a good while.
t="$w/tree"
python3 - "$t" <<'PY' || e2e_fail "could not make the tree"
import os, sys
for d in range(60):
    p = os.path.join(sys.argv[1], "d%02d" % d, "e%d" % (d % 5))
    os.makedirs(p)
    for f in range(500):
        open(os.path.join(p, "f%03d.txt" % f), "w").close()
PY
# Folder B: a few folders, the last of which the job waits at (below).
tb="$w/treeB"
mkdir -p "$tb/b0" "$tb/b1"
for f in 1 2 3; do echo "$f" >"$tb/b0/g$f.txt"; echo "$f" >"$tb/b1/g$f.txt"; done

win_display
win_start_app "$wine_run" "$w/bin/tobrik_compare.exe" "$w/app.log"

# Wine's process for the program (not the wrapper's child).
program_pid() {
    local d
    for d in /proc/[0-9]*; do
        case "$(tr '\0' ' ' <"$d/cmdline" 2>/dev/null)" in
        *"$w/bin/tobrik_compare.exe"*) echo "${d#/proc/}" && return 0 ;;
        esac
    done
    return 1
}
pid="$(program_pid)" || e2e_fail "no Wine process for the program"

seen_title="" seen_count=""
progress_watch() {
    local re='^已读取 ([0-9]{1,3}(,[0-9]{3})*) 个文件，按 Esc 取消 — Tobrik文件夹比较工具 V1\.0$'
    local deadline=$(($(e2e_now_ms) + 60000)) t
    while [ "$(e2e_now_ms)" -lt "$deadline" ]; do
        t="$(xdotool getwindowname "$e2e_win" 2>/dev/null)"
        if [[ $t =~ $re ]] && [ "${BASH_REMATCH[1]}" != 0 ]; then
            kill -STOP "$pid"
            seen_title="$(xprop -id "$e2e_win" -notype _NET_WM_NAME | sed 's/^[^"]*"//; s/"$//')"
            seen_count="${BASH_REMATCH[1]}"
            [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/windows-progress-title.png"
            kill -CONT "$pid"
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
e2e_type_into 100 60 "$(win "$t")"   # folder A
e2e_type_into 100 122 "$(win "$tb")" # folder B
e2e_type_into 100 183 "$(win "$res")" # result file
# The job waits in pass B, at folder B's last folder, until the count has been seen: a job this
# size ends in a fraction of a second on a fast machine, before the title's first update. Its
# entries are read by the program itself (Wine's server opens the folder): that read is held.
# Not in pass A: Wine reads folders under a lock of the process, so a read held early may
# hold every lister before it has counted a file.
held=""
e2e_hold read "$tb/b1" && held=1
e2e_click 147 254                    # 开始比较 (two folders, deep)

failures=0
if progress_watch; then
    e2e_log "title during the job: '$seen_title'"
    [ "$seen_title" = "已读取 $seen_count 个文件，按 Esc 取消 — Tobrik文件夹比较工具 V1.0" ] || {
        e2e_log "MISMATCH _NET_WM_NAME '$seen_title' is not the title xdotool read"
        failures=$((failures + 1))
    }
else
    e2e_log "MISMATCH no count in the title while the job ran"
    failures=$((failures + 1))
fi
if [ -n "$held" ]; then
    e2e_poll "$E2E_TIMEOUT" e2e_held || {
        e2e_log "MISMATCH the job never read the held folder"
        failures=$((failures + 1))
    }
    # Esc on the keyboard, to the window that has the focus, while the job waits.
    xdotool windowfocus --sync "$e2e_win" 2>/dev/null
    xdotool key Escape
    e2e_release
    own_title() { [ "$(xdotool getwindowname "$e2e_win" 2>/dev/null)" = "$E2E_MAIN_TITLE" ]; }
    e2e_poll 60 own_title || {
        e2e_log "MISMATCH the title did not come back after Esc"
        failures=$((failures + 1))
    }
    e2e_poll 60 eval '! ls "$w/bin" | grep -q "quorvel"' || {
        e2e_log "MISMATCH the cancelled job left $(ls "$w/bin" | grep quorvel | tr '\n' ' ')"
        failures=$((failures + 1))
    }
    sleep 1
    e2e_box_shown && e2e_fail "a box came up after Esc: '$(xdotool getwindowname "$e2e_box")'"
    [ ! -e "$res" ] || {
        e2e_log "MISMATCH the cancelled job wrote a result"
        failures=$((failures + 1))
    }
    e2e_log "ok: Esc cancelled the job, nothing left"
    e2e_click 147 254 # 开始比较 again, to its end
else
    e2e_log "skipped: Esc during the job (holding a job needs root and fanotify)"
fi

E2E_TIMEOUT=120 e2e_poll 120 e2e_box_shown || e2e_fail "no message at the end of the job"
main_title="$(xdotool getwindowname "$e2e_win")"
if [ "$main_title" = "$E2E_MAIN_TITLE" ]; then
    e2e_log "ok: own title when '$(xdotool getwindowname "$e2e_box")' came up"
else
    e2e_log "MISMATCH title '$main_title' when the job's message came up"
    failures=$((failures + 1))
fi
e2e_answer_box "Tobrik文件夹比较工具" "two-folder job"
e2e_no_box
[ "$failures" -eq 0 ] || {
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
}
e2e_log "all checks passed"
