# shellcheck shell=bash disable=SC2034
# Shared by the end-to-end scripts: a private X server, the program started from a private
# copy, and helpers to click, type and answer message boxes. Source it; it sets no traps of its
# own: the caller's EXIT trap calls e2e_cleanup (and INT/TERM must end in exit, so it runs).

E2E_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
E2E_MAIN_TITLE="Tobrik文件夹比较工具 V1.0"
E2E_TIMEOUT="${E2E_TIMEOUT:-20}" # seconds; only a guard against a hang, never a measurement

e2e_xvfb_pid=""
e2e_app_pid=""
e2e_holder=""
e2e_app_rc=""
e2e_win=""
e2e_work=""
e2e_viewer=""

e2e_log() { printf 'e2e: %s\n' "$*" >&2; }
e2e_fail() {
    printf 'e2e: FAIL: %s\n' "$*" >&2
    exit 1
}

e2e_now_ms() { date +%s%3N; }

# e2e_poll SECONDS COMMAND...: runs COMMAND until it succeeds; fails after SECONDS.
e2e_poll() {
    local limit=$1
    shift
    local deadline=$(($(e2e_now_ms) + limit * 1000))
    while ! "$@"; do
        [ "$(e2e_now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# A scratch folder that the EXIT trap removes; everything the run writes goes in it.
e2e_make_work() {
    e2e_work="$(mktemp -d "${TMPDIR:-/tmp}/tobrik-e2e.XXXXXXXX")"
    mkdir -p "$e2e_work/bin" "$e2e_work/run" "$e2e_work/xdg"
    chmod 700 "$e2e_work/xdg"
}

# The close helper: a window manager's close request, which xdotool cannot send.
e2e_build_closer() {
    local cc
    for cc in "${CC:-}" cc gcc clang; do
        [ -n "$cc" ] && command -v "$cc" >/dev/null 2>&1 && break
        cc=""
    done
    [ -n "$cc" ] || e2e_fail "no C compiler to build close_window"
    "$cc" -O1 -o "$e2e_work/close_window" "$E2E_HERE/close_window.c" -lX11 ||
        e2e_fail "cannot build close_window (libx11-dev missing?)"
}

# e2e_hold open|read FOLDER: from now on the first open of FOLDER, or the first read of its
# entries, by another process waits until e2e_release (hold_open.c), so that a test can look at
# a job in its middle however fast the job is. False, with nothing held, where that cannot be
# had: it needs root and fanotify.
e2e_hold() {
    e2e_holder=""
    [ "$(id -u)" -eq 0 ] || return 1
    "${CC:-cc}" -O1 -o "$e2e_work/hold_open" "$E2E_HERE/hold_open.c" 2>/dev/null || return 1
    rm -f "$e2e_work/hold.ready" "$e2e_work/hold.held"
    "$e2e_work/hold_open" "$1" "$2" "$e2e_work/hold.ready" "$e2e_work/hold.held" &
    e2e_holder=$!
    e2e_poll "$E2E_TIMEOUT" test -e "$e2e_work/hold.ready" && return 0
    e2e_release
    return 1
}
# True once the program waits at the held folder.
e2e_held() { test -e "$e2e_work/hold.held"; }
e2e_release() {
    [ -n "$e2e_holder" ] || return 0
    kill "$e2e_holder" 2>/dev/null
    wait "$e2e_holder" 2>/dev/null
    e2e_holder=""
}

e2e_display_up() { xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; }
e2e_xvfb_alive() { kill -0 "$e2e_xvfb_pid" 2>/dev/null; }
e2e_xvfb_owns() { [ "$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null)" = "$e2e_xvfb_pid" ]; }

# Our own display. Xvfb picks a free number itself (-displayfd) and tells us which: scripts
# run in parallel by CTest then never race for a number (one probing the other's server and
# taking it for its own). E2E_DISPLAY names one number instead.
e2e_start_xvfb() {
    local fdfile="$e2e_work/xvfb-display.$$" n="" deadline
    rm -f "$fdfile"
    if [ -n "${E2E_DISPLAY:-}" ]; then
        n=${E2E_DISPLAY#:}
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$e2e_work/xvfb.log" 2>&1 &
    else
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
            3>"$fdfile" >"$e2e_work/xvfb.log" 2>&1 &
    fi
    e2e_xvfb_pid=$!
    deadline=$(($(e2e_now_ms) + E2E_TIMEOUT * 1000))
    while [ -z "$n" ] && e2e_xvfb_alive && [ "$(e2e_now_ms)" -lt "$deadline" ]; do
        [ -s "$fdfile" ] && n=$(head -n 1 "$fdfile")
        [ -n "$n" ] || sleep 0.05
    done
    if [ -n "$n" ]; then
        export DISPLAY=":$n"
        while e2e_xvfb_alive && ! e2e_display_up; do
            [ "$(e2e_now_ms)" -lt "$deadline" ] || break
            sleep 0.05
        done
        # A number named by E2E_DISPLAY may be another server's: ours only when its lock
        # names our process. (A server that picked its own number makes no lock file.)
        if e2e_xvfb_alive && e2e_display_up && { [ -z "${E2E_DISPLAY:-}" ] || e2e_xvfb_owns "$n"; }; then
            e2e_log "Xvfb on $DISPLAY"
            return 0
        fi
    fi
    kill "$e2e_xvfb_pid" 2>/dev/null
    wait "$e2e_xvfb_pid" 2>/dev/null
    e2e_xvfb_pid=""
    e2e_fail "Xvfb did not start (see $e2e_work/xvfb.log)"
}

e2e_find_main() {
    local w
    for w in $(xdotool search --onlyvisible --name "Tobrik" 2>/dev/null); do
        if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$E2E_MAIN_TITLE" ]; then
            e2e_win=$w
            return 0
        fi
    done
    return 1
}

# e2e_start_app EXECUTABLE: runs a copy from $e2e_work/bin, so that its snapshot files land
# there and not beside the build; the current directory (for pf.skn) is $e2e_work/run.
e2e_start_app() {
    cp "$1" "$e2e_work/bin/tobrik_compare"
    e2e_start_cmd env XDG_RUNTIME_DIR="$e2e_work/xdg" "$e2e_work/bin/tobrik_compare"
}

# e2e_start_cmd COMMAND...: starts the program through COMMAND in $e2e_work/run and waits for
# its main window.
e2e_start_cmd() {
    (
        cd "$e2e_work/run" &&
            exec env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@" </dev/null >"$e2e_work/app.log" 2>&1
    ) &
    e2e_app_pid=$!
    e2e_poll "$E2E_TIMEOUT" e2e_main_or_dead || true
    [ -n "$e2e_win" ] || {
        cat "$e2e_work/app.log" >&2
        e2e_fail "main window did not appear"
    }
    e2e_log "main window $e2e_win"
}

e2e_main_or_dead() { e2e_find_main || ! e2e_app_alive; }

e2e_app_alive() { [ -n "$e2e_app_pid" ] && kill -0 "$e2e_app_pid" 2>/dev/null; }

# Origin of the client area on the screen. xwininfo, since xdotool counts a window manager's
# title bar twice.
e2e_origin() {
    local info
    info="$(xwininfo -id "$e2e_win" 2>/dev/null)" || e2e_fail "main window lost"
    e2e_ox="$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")"
    e2e_oy="$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")"
}

e2e_height_is() {
    [ "$(xdotool getwindowgeometry --shell "$e2e_win" | sed -n 's/^HEIGHT=//p')" = "$1" ]
}

# e2e_click X Y: a left click at client-area pixel (X, Y).
e2e_click() {
    e2e_app_alive || e2e_fail "program is gone (before click at $1,$2)"
    e2e_origin
    xdotool mousemove --sync $((e2e_ox + $1)) $((e2e_oy + $2)) click 1
}

# e2e_type_into X Y TEXT: clicks the edit box at (X, Y), empties it and types TEXT.
e2e_type_into() {
    xdotool windowfocus "$e2e_win" 2>/dev/null
    e2e_click "$1" "$2"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 8 -- "$3"
}

# Every visible window other than the main one: the program's helper windows stay unmapped,
# so what shows is a box (the About box has a title of its own, not ours).
e2e_boxes() {
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        [ "$w" = "$e2e_win" ] || echo "$w"
    done
}

e2e_box_shown() {
    e2e_box="$(e2e_boxes | head -n 1)"
    [ -n "$e2e_box" ]
}
e2e_box_gone() { ! xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$e2e_box"; }

# e2e_answer_box TITLE WHAT: waits for a message box, checks its title, answers it with Enter
# and waits until it has gone.
e2e_answer_box() {
    local want=$1 what=$2 title
    e2e_poll "$E2E_TIMEOUT" e2e_box_shown || {
        cat "$e2e_work/app.log" >&2
        e2e_fail "no message box after $what"
    }
    title="$(xdotool getwindowname "$e2e_box")"
    [ "$title" = "$want" ] || e2e_fail "after $what: box titled '$title', expected '$want'"
    local tries=0
    while ! e2e_box_gone; do
        tries=$((tries + 1))
        [ $tries -le 5 ] || e2e_fail "box '$title' after $what does not go away"
        xdotool windowfocus "$e2e_box" 2>/dev/null
        xdotool key Return
        e2e_poll 3 e2e_box_gone && break
    done
    e2e_log "answered '$title' after $what"
}

e2e_no_box() {
    local left
    left="$(e2e_boxes)"
    [ -z "$left" ] || e2e_fail "unexpected box(es): $(for w in $left; do xdotool getwindowname "$w"; done)"
}

# Closes the window as a user would and returns the program's exit code in e2e_app_rc.
e2e_close_app() {
    "$e2e_work/close_window" "$e2e_win" || e2e_fail "close request not sent"
    e2e_poll "$E2E_TIMEOUT" eval '! e2e_app_alive' || e2e_fail "program did not exit after close"
    wait "$e2e_app_pid"
    e2e_app_rc=$?
    e2e_app_pid=""
}

# e2e_find_viewer TITLE: the visible window of our result viewer with that title, in
# e2e_viewer.
e2e_find_viewer() {
    local v
    for v in $(xdotool search --onlyvisible --class tobrik_viewer 2>/dev/null); do
        if [ "$(xdotool getwindowname "$v" 2>/dev/null)" = "$1" ]; then
            e2e_viewer=$v
            return 0
        fi
    done
    return 1
}
e2e_viewer_gone() { ! xdotool search --onlyvisible --class tobrik_viewer 2>/dev/null | grep -qx "$e2e_viewer"; }

# The viewer runs in a session of its own, so it outlives the tool: it is ended by its id.
e2e_end_viewer() {
    local pid
    [ -n "$e2e_viewer" ] || return 0
    pid="$(xdotool getwindowpid "$e2e_viewer" 2>/dev/null)"
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    e2e_viewer=""
}

e2e_cleanup() {
    e2e_release
    e2e_end_viewer
    if e2e_app_alive; then
        kill "$e2e_app_pid" 2>/dev/null
        sleep 0.2
        kill -9 "$e2e_app_pid" 2>/dev/null
        wait "$e2e_app_pid" 2>/dev/null
    fi
    if [ -n "$e2e_xvfb_pid" ]; then
        kill "$e2e_xvfb_pid" 2>/dev/null
        wait "$e2e_xvfb_pid" 2>/dev/null
    fi
    [ -n "$e2e_work" ] && [ -z "${E2E_KEEP:-}" ] && rm -rf "$e2e_work"
    [ -n "$e2e_work" ] && [ -n "${E2E_KEEP:-}" ] && e2e_log "kept $e2e_work"
}

# Every script that sources this cleans up on every way out.
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM HUP
