#!/bin/sh
# The Windows suite's private X server: `up DIR` starts Xvfb on a free display (or on
# $TOBRIK_WINDOWS_DISPLAY) and writes its number where the Wine wrapper reads it; `down DIR`
# stops it and the suite's Wine server.
set -eu
what=$1
dir=$2
# A Wine server that runs now may have made its desktop without a display (while CTest listed
# the tests): end it, so the programs under test start one on this display.
end_wine() {
    if [ -d "$dir/prefix" ]; then
        WINEPREFIX="$dir/prefix" wineserver -k 2>/dev/null || true
        WINEPREFIX="$dir/prefix" wineserver -w 2>/dev/null || true
    fi
}
# The suite's Wine server and the prefix's system programs (services, device drivers, the
# desktop), started here with their output going nowhere. Started by the first tests instead,
# those programs would keep the tests' output pipes open until the server ends, and CTest
# would wait for each such test to the end of the run.
boot_wine() {
    [ -x "$dir/wine-run" ] || return 0
    "$dir/wine-run" wineboot </dev/null >/dev/null 2>&1 || true
}
case "$what" in
up)
    end_wine
    mkdir -p "$dir"
    rm -f "$dir/display" "$dir/xvfb.pid"
    n=""
    if [ -n "${TOBRIK_WINDOWS_DISPLAY:-}" ]; then
        n=${TOBRIK_WINDOWS_DISPLAY#:}
        if xdpyinfo -display ":$n" >/dev/null 2>&1; then
            echo ":$n" >"$dir/display" # a server someone started for us
            boot_wine
            exit 0
        fi
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 </dev/null &
    else
        # Xvfb picks a free number itself and writes it to fd 3: no race with other servers
        # that start at the same moment.
        rm -f "$dir/xvfb.number"
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
            3>"$dir/xvfb.number" >"$dir/xvfb.log" 2>&1 </dev/null &
    fi
    pid=$!
    i=0
    while [ $i -lt 200 ]; do
        kill -0 "$pid" 2>/dev/null || break
        if [ -z "${TOBRIK_WINDOWS_DISPLAY:-}" ]; then
            n=$(head -n 1 "$dir/xvfb.number" 2>/dev/null || true)
        fi
        if [ -n "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
            echo "$pid" >"$dir/xvfb.pid"
            echo ":$n" >"$dir/display"
            boot_wine
            exit 0
        fi
        sleep 0.05
        i=$((i + 1))
    done
    kill "$pid" 2>/dev/null || true
    echo "display.sh: Xvfb did not start (see $dir/xvfb.log)" >&2
    exit 1
    ;;
down)
    end_wine
    if [ -f "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
        rm -f "$dir/xvfb.pid"
    fi
    rm -f "$dir/display"
    ;;
esac
