#!/usr/bin/env bash
# Screenshots of the Windows build under Wine: both layouts and a message box, for a person to
# look at. Usage: windows_screenshots.sh [BUILD-FOLDER] [OUTPUT-FOLDER]
#   BUILD-FOLDER   default: build/windows (after `bash scripts/build.sh windows`)
#   OUTPUT-FOLDER  default: BUILD-FOLDER/e2e-shots
# E2E_DISPLAY=:N uses that X server instead of a new one.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

build="$(cd "${1:-$root/build/windows}" && pwd)" || e2e_fail "no build folder"
[ -f "$build/tobrik_compare.exe" ] && [ -x "$build/wine/wine-run" ] ||
    e2e_fail "no Windows build in $build (bash scripts/build.sh windows)"
out="${2:-$build/e2e-shots}"
mkdir -p "$out" && out="$(cd "$out" && pwd)" || e2e_fail "cannot create $out"

e2e_make_work
cp "$build/tobrik_compare.exe" "$e2e_work/bin/"
if [ -n "${E2E_DISPLAY:-}" ]; then export DISPLAY=$E2E_DISPLAY; else e2e_start_xvfb; fi
(cd "$e2e_work/run" && exec "$build/wine/wine-run" "$e2e_work/bin/tobrik_compare.exe" \
    </dev/null >"$e2e_work/app.log" 2>&1) &
e2e_app_pid=$!
e2e_poll 60 e2e_main_or_dead || true
[ -n "$e2e_win" ] || e2e_fail "main window did not appear"

geo="$(xdotool getwindowgeometry --shell "$e2e_win")"
border=$((($(sed -n 's/^WIDTH=//p' <<<"$geo") - 342) / 2))
top_off=$(($(sed -n 's/^HEIGHT=//p' <<<"$geo") - 252 - border))
click() {
    local g
    g="$(xdotool getwindowgeometry --shell "$e2e_win")"
    xdotool mousemove --sync $(($(sed -n 's/^X=//p' <<<"$g") + border + $1)) \
        $(($(sed -n 's/^Y=//p' <<<"$g") + top_off + $2)) click 1
}
shot() { sleep 0.5 && import -window "$1" "$2" && e2e_log "wrote $2"; }

shot "$e2e_win" "$out/windows-snapshot-mode.png"
click 115 11 # 模式二
shot "$e2e_win" "$out/windows-two-folder-mode.png"
click 300 15 # 关于
e2e_poll "$E2E_TIMEOUT" e2e_box_shown || e2e_fail "no About box"
shot root "$out/windows-message-box.png"

# The folder browser and the save dialog, opened from fields that name a folder that is gone
# and a result path without extension: both open at the nearest folder that is there.
xdotool key --window "$e2e_box" Return
e2e_poll "$E2E_TIMEOUT" e2e_box_gone || e2e_fail "About box did not close"
click 40 11 # 模式一
mkdir -p "$e2e_work/data/sub"
wine_path="Z:$(tr / '\\' <<<"$e2e_work/data")"
click 100 60
xdotool key ctrl+a BackSpace && xdotool type --delay 8 -- "$wine_path\\gone\\deeper"
click 100 123
xdotool key ctrl+a BackSpace && xdotool type --delay 8 -- "$wine_path\\result"
for d in "300 61 windows-folder-browser.png" "300 124 windows-save-dialog.png"; do
    set -- $d
    click "$1" "$2"
    e2e_poll 60 e2e_box_shown || e2e_fail "no dialog for $3"
    sleep 2 # only lets Wine list the folder and paint; nothing is asserted on time
    shot root "$out/$3"
    xdotool key --window "$e2e_box" Escape
    e2e_poll "$E2E_TIMEOUT" e2e_box_gone || e2e_fail "dialog for $3 did not close"
done
