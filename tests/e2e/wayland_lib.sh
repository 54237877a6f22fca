# shellcheck shell=bash disable=SC2034
# Shared by the Wayland end-to-end scripts: a private weston on its headless backend (no X
# server), driven through weston_input.c (a seat and a list of the windows, as weston sees
# them), and the program started as a native Wayland client. Source it after lib.sh, whose
# scratch folder, polling and holds it uses. A script whose weston cannot start (no weston, no
# libweston-10-dev to build the module, no Qt Wayland plugin) ends with status 77 and the
# reason, which CTest counts as skipped.

wl_weston_pid=""
wl_name=""
wl_x="" wl_y="" wl_w="" wl_h="" wl_max="" wl_active=""
wl_box="" wl_box_title=""

# The program's own frame on Wayland (runtime/posix/title_bar_qt.cpp): the bar on top, a line
# on the other sides.
WL_FRAME_LEFT=1
WL_FRAME_TOP=28
WL_FRAME_BOTTOM=1
WL_SCREEN_W=1024
WL_SCREEN_H=760

wl_skip() {
    printf 'e2e: SKIPPED: %s\n' "$*" >&2
    exit 77
}

wl_cleanup() {
    if e2e_app_alive; then
        kill "$e2e_app_pid" 2>/dev/null
        sleep 0.2
        kill -9 "$e2e_app_pid" 2>/dev/null
        wait "$e2e_app_pid" 2>/dev/null
        e2e_app_pid=""
    fi
    if [ -n "$wl_weston_pid" ]; then
        kill "$wl_weston_pid" 2>/dev/null
        wait "$wl_weston_pid" 2>/dev/null
        wl_weston_pid=""
    fi
    e2e_cleanup
}
trap wl_cleanup EXIT

# Builds the input module and starts weston on a socket of its own in $e2e_work/xdg, the
# output WL_SCREEN_W x WL_SCREEN_H, the pixman renderer (so that screenshots have pixels) and
# the debug protocols (so that weston-screenshooter may take them).
wl_start_weston() {
    local cc="${CC:-cc}" p
    for p in weston python3 "$cc" pkg-config; do
        command -v "$p" >/dev/null 2>&1 || wl_skip "no $p (scripts/deps.sh test installs weston)"
    done
    pkg-config --exists libweston-10 libweston-desktop-10 ||
        wl_skip "no libweston-10-dev to build the input module"
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland* >/dev/null 2>&1 ||
        wl_skip "no Qt Wayland plugin (qt6-wayland)"
    # shellcheck disable=SC2046
    "$cc" -shared -fPIC -O1 -o "$e2e_work/weston_input.so" "$E2E_HERE/weston_input.c" \
        $(pkg-config --cflags --libs libweston-10 libweston-desktop-10 wayland-server) ||
        wl_skip "the input module does not build"
    printf '[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff303840\n' \
        >"$e2e_work/weston.ini"
    wl_name="tobrik-e2e-$$"
    # A compositor killed before leaves its socket and lock behind.
    rm -f "$e2e_work/input.sock" "$e2e_work/xdg/$wl_name" "$e2e_work/xdg/$wl_name.lock"
    XDG_RUNTIME_DIR="$e2e_work/xdg" TOBRIK_E2E_INPUT="$e2e_work/input.sock" \
        weston --backend=headless-backend.so --socket="$wl_name" --width=$WL_SCREEN_W \
        --height=$WL_SCREEN_H --use-pixman --debug --idle-time=0 \
        --config="$e2e_work/weston.ini" --modules="$e2e_work/weston_input.so" \
        </dev/null >"$e2e_work/weston.log" 2>&1 &
    wl_weston_pid=$!
    wl_up() { [ -S "$e2e_work/xdg/$wl_name" ] && [ -S "$e2e_work/input.sock" ]; }
    if ! e2e_poll "$E2E_TIMEOUT" wl_up; then
        cat "$e2e_work/weston.log" >&2
        kill "$wl_weston_pid" 2>/dev/null
        wl_weston_pid=""
        wl_skip "weston did not start (its log is above)"
    fi
    e2e_log "weston on $wl_name"
}

# wl_kill_weston: the compositor dies (SIGKILL), as a crashed session's would.
wl_kill_weston() {
    kill -9 "$wl_weston_pid" 2>/dev/null
    wait "$wl_weston_pid" 2>/dev/null
    wl_weston_pid=""
}

# wl_cmd WORDS...: one command to the input module; its answer on standard output.
wl_cmd() {
    python3 - "$e2e_work/input.sock" "$*" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(5)
s.connect(sys.argv[1])
s.sendall((sys.argv[2] + "\n").encode())
data = b""
while True:
    b = s.recv(65536)
    if not b:
        break
    data += b
sys.stdout.write(data.decode("utf-8", "replace"))
PY
}

wl_views() { wl_cmd views; }

# wl_find_view TITLE: the program's window of that title: wl_x wl_y wl_w wl_h (its frame on
# the output), wl_max, wl_active.
wl_find_view() {
    local x y w h max act pid title
    while read -r x y w h max act pid title; do
        [ "$pid" = "$e2e_app_pid" ] && [ "$title" = "$1" ] || continue
        wl_x=$x wl_y=$y wl_w=$w wl_h=$h wl_max=$max wl_active=$act
        return 0
    done < <(wl_views)
    return 1
}
wl_find_main() { wl_find_view "$E2E_MAIN_TITLE"; }

# The first window of the program's other than the main one.
wl_box_shown() {
    local x y w h max act pid title
    while read -r x y w h max act pid title; do
        [ "$pid" = "$e2e_app_pid" ] && [ "$title" != "$E2E_MAIN_TITLE" ] || continue
        [[ $title == 已读取* ]] && continue
        wl_box_title=$title wl_box="$x $y $w $h"
        return 0
    done < <(wl_views)
    return 1
}
wl_box_gone() { ! wl_box_shown; }

# wl_main_height_is H: the main window's client area is H pixels high.
wl_main_height_is() { wl_find_main && [ $((wl_h - WL_FRAME_TOP - WL_FRAME_BOTTOM)) = "$1" ]; }

# wl_start_app EXECUTABLE [ENV...]: a copy in $e2e_work/bin started as a Wayland client, as a
# desktop starts it: WAYLAND_DISPLAY set, no DISPLAY, QT_QPA_PLATFORM unset (Qt picks Wayland
# itself); waits for its main window.
wl_start_app() {
    cp "$1" "$e2e_work/bin/tobrik_compare"
    shift
    (
        cd "$e2e_work/run" &&
            exec env -u DISPLAY -u QT_QPA_PLATFORM -u XDG_ACTIVATION_TOKEN \
                XDG_RUNTIME_DIR="$e2e_work/xdg" WAYLAND_DISPLAY="$wl_name" "$@" \
                "$e2e_work/bin/tobrik_compare" </dev/null >"$e2e_work/app.log" 2>&1
    ) &
    e2e_app_pid=$!
    wl_main_or_dead() { wl_find_main || ! e2e_app_alive; }
    e2e_poll "$E2E_TIMEOUT" wl_main_or_dead || true
    wl_find_main || {
        cat "$e2e_work/app.log" >&2
        e2e_fail "main window did not appear on Wayland"
    }
    e2e_log "main window at $wl_x,$wl_y ${wl_w}x$wl_h"
}

# wl_click_at X Y: a left click at output pixel (X, Y).
wl_click_at() {
    wl_cmd move "$1" "$2" >/dev/null
    wl_cmd button 272 1 >/dev/null
    wl_cmd button 272 0 >/dev/null
}

# wl_click X Y: a left click at the main window's client-area pixel (X, Y).
wl_click() {
    e2e_app_alive || e2e_fail "program is gone (before click at $1,$2)"
    wl_find_main || e2e_fail "main window lost (before click at $1,$2)"
    wl_click_at $((wl_x + WL_FRAME_LEFT + $1)) $((wl_y + WL_FRAME_TOP + $2))
    sleep 0.1
}

# Key codes (evdev) of a US keyboard, weston's default.
wl_code() {
    local c=$1 row
    case $c in
        [a-z]) row="qwertyuiopasdfghjklzxcvbnm"
            local i=${row%%"$c"*}
            i=${#i}
            if [ "$i" -lt 10 ]; then echo $((16 + i)); elif [ "$i" -lt 19 ]; then
                echo $((30 + i - 10)); else echo $((44 + i - 19)); fi ;;
        [1-9]) echo $((1 + c)) ;;
        0) echo 11 ;;
        -) echo 12 ;;
        .) echo 52 ;;
        /) echo 53 ;;
        ' ') echo 57 ;;
        *) return 1 ;;
    esac
}

# wl_key NAME: a named key pressed and released.
wl_key() {
    local code
    case $1 in
        Return) code=28 ;; Escape) code=1 ;; Tab) code=15 ;; BackSpace) code=14 ;;
        ctrl+a) wl_cmd key 29 1 >/dev/null; wl_key a; wl_cmd key 29 0 >/dev/null; return ;;
        *) code=$(wl_code "$1") || e2e_fail "no key for '$1'" ;;
    esac
    wl_cmd key "$code" 1 >/dev/null
    wl_cmd key "$code" 0 >/dev/null
}

# wl_type TEXT: letters, digits and - . / _ as typed on a US keyboard.
wl_type() {
    local text=$1 i c lower
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        if [ "$c" = _ ]; then
            wl_cmd key 42 1 >/dev/null; wl_key -; wl_cmd key 42 0 >/dev/null
        elif [[ $c == [A-Z] ]]; then
            lower=$(tr 'A-Z' 'a-z' <<<"$c")
            wl_cmd key 42 1 >/dev/null; wl_key "$lower"; wl_cmd key 42 0 >/dev/null
        else
            wl_key "$c"
        fi
    done
}

# wl_type_into X Y TEXT: clicks the edit box at (X, Y), empties it and types TEXT.
wl_type_into() {
    wl_click "$1" "$2"
    wl_key ctrl+a
    wl_key BackSpace
    wl_type "$3"
}

# wl_answer_box TITLE WHAT: waits for a box, checks its title, answers it with Enter and waits
# until it has gone.
wl_answer_box() {
    local want=$1 what=$2 tries=0
    e2e_poll "$E2E_TIMEOUT" wl_box_shown || {
        cat "$e2e_work/app.log" >&2
        e2e_fail "no message box after $what"
    }
    [ "$wl_box_title" = "$want" ] || e2e_fail "after $what: box titled '$wl_box_title', expected '$want'"
    while wl_box_shown; do
        tries=$((tries + 1))
        [ $tries -le 5 ] || e2e_fail "box '$want' after $what does not go away"
        wl_key Return
        e2e_poll 3 wl_box_gone && break
    done
    e2e_log "answered '$want' after $what"
}

# wl_shot FILE: the whole output as a PNG.
wl_shot() {
    rm -f "$e2e_work"/wayland-screenshot-*.png
    (cd "$e2e_work" && XDG_RUNTIME_DIR="$e2e_work/xdg" WAYLAND_DISPLAY="$wl_name" \
        weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$e2e_work"/wayland-screenshot-*.png "$1"
}

# wl_bar_shot FILE: the main window's title bar, as the output shows it.
wl_bar_shot() {
    wl_find_main && wl_shot "$e2e_work/whole.png" &&
        convert "$e2e_work/whole.png" -crop "${wl_w}x${WL_FRAME_TOP}+${wl_x}+${wl_y}" +repage "$1"
}
