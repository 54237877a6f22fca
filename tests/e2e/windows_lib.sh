# shellcheck shell=bash
# Shared by the Windows end-to-end scripts (source it after lib.sh): the .exe started under
# Wine, the client area inside the frame Wine draws, clicks and keys, message boxes.

# Windows paths of the scratch folder (Z: is the whole file system).
win() { printf 'Z:%s' "$1" | tr / '\\'; }

# win_start_app WINE_RUN EXE LOG: starts EXE (a copy in $e2e_work/bin) from $e2e_work/run and
# finds its window; sets e2e_app_pid and e2e_win.
win_start_app() {
    local wine_run=$1 exe=$2 log=$3
    (cd "$e2e_work/run" && exec "$wine_run" "$exe" </dev/null >"$log" 2>&1) &
    e2e_app_pid=$!
    e2e_win=""
    e2e_poll 60 e2e_main_or_dead || true
    [ -n "$e2e_win" ] || {
        cat "$log" >&2
        e2e_fail "main window did not appear"
    }
    e2e_log "main window $e2e_win"
    # Wine draws the frame itself: the client area (342 wide, 252 high in snapshot mode)
    # sits inside the X window, below the caption.
    local geo
    geo="$(xdotool getwindowgeometry --shell "$e2e_win")"
    win_border=$((($(sed -n 's/^WIDTH=//p' <<<"$geo") - 342) / 2))
    win_top=$(($(sed -n 's/^HEIGHT=//p' <<<"$geo") - 252 - win_border))
}

e2e_origin() {
    local g
    g="$(xdotool getwindowgeometry --shell "$e2e_win")" || e2e_fail "main window lost"
    e2e_ox=$(($(sed -n 's/^X=//p' <<<"$g") + win_border))
    e2e_oy=$(($(sed -n 's/^Y=//p' <<<"$g") + win_top))
}
e2e_height_is() {
    [ "$(xdotool getwindowgeometry --shell "$e2e_win" | sed -n 's/^HEIGHT=//p')" = \
        $(($1 + win_top + win_border)) ]
}
# Keys go to the focused window: a click on it first, then the keys.
e2e_type_into() {
    e2e_click "$1" "$2"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 8 -- "$3"
}
# Answers a box by a click on its one button (centred above its bottom edge), and Return
# should the click have only given it the focus.
e2e_answer_box() {
    local want=$1 what=$2 title
    e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no message box after $what"
    title="$(xdotool getwindowname "$e2e_box")"
    [ "$title" = "$want" ] || e2e_fail "after $what: box titled '$title', expected '$want'"
    local tries=0 g bx by bw bh
    while ! e2e_box_gone; do
        tries=$((tries + 1))
        if [ $tries -gt 5 ]; then
            [ -n "${E2E_KEEP:-}" ] && import -window root "$e2e_work/stuck-box.png" 2>/dev/null
            e2e_fail "box '$title' after $what does not go away"
        fi
        g="$(xdotool getwindowgeometry --shell "$e2e_box")"
        bx=$(sed -n 's/^X=//p' <<<"$g") by=$(sed -n 's/^Y=//p' <<<"$g")
        bw=$(sed -n 's/^WIDTH=//p' <<<"$g") bh=$(sed -n 's/^HEIGHT=//p' <<<"$g")
        xdotool mousemove --sync $((bx + bw / 2)) $((by + bh - 22)) click 1
        e2e_poll 1 e2e_box_gone && break
        xdotool key Return
        e2e_poll 3 e2e_box_gone && break
    done
    e2e_log "answered '$title' after $what"
}

# The programs this run started under Wine, by their process ids: Wine's process for a program
# is not the wrapper's child, so killing the wrapper would leave it running (and holding the
# test runner's output).
win_end_programs() {
    local d cmd
    [ -n "$e2e_work" ] || return 0
    for d in /proc/[0-9]*; do
        cmd="$(tr '\0' ' ' <"$d/cmdline" 2>/dev/null)" || continue
        case "$cmd" in
        *"$e2e_work/bin/"*.exe*) kill -9 "${d#/proc/}" 2>/dev/null ;;
        esac
    done
}
trap 'win_end_programs; e2e_cleanup' EXIT

# The suite's X server when its fixture runs one: the Wine wrapper sends every program there,
# so the script must look for the window on the same display.
win_display() {
    local suite
    suite="$(dirname "$wine_run")/display"
    if [ -n "${E2E_DISPLAY:-}" ]; then
        export DISPLAY=$E2E_DISPLAY
    elif [ -s "$suite" ]; then
        DISPLAY="$(cat "$suite")"
        export DISPLAY
        e2e_log "the suite's X server $DISPLAY"
    else
        e2e_start_xvfb
    fi
}
