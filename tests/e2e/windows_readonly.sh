#!/usr/bin/env bash
# End to end on Windows, under Wine: the .exe in a folder that cannot be written, started from
# that folder as a double click in Explorer does. It must open its window (the skin goes to
# the per-user folder in the local application data, with its snapshot files), and on the way
# it removes what a copy that died left there, and nothing else.
# As root, who writes through any mode, the folder is made immutable (chattr +i; Wine's server
# opens the files, so a private mount namespace would not reach it); where that cannot be
# done the script says so and passes.
# Usage: windows_readonly.sh EXE WINE_RUN WINEPREFIX
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=windows_lib.sh
source "$here/windows_lib.sh"

exe=${1:-} wine_run=${2:-} prefix=${3:-}
[ -f "$exe" ] && [ -x "$wine_run" ] && [ -n "$prefix" ] ||
    e2e_fail "usage: windows_readonly.sh EXE WINE_RUN WINEPREFIX"
exe=$(realpath "$exe") wine_run=$(realpath "$wine_run") prefix=$(realpath "$prefix")

e2e_make_work
w="$e2e_work"
e2e_build_closer
ro="$w/bin/ro"
mkdir -p "$ro"
cp "$exe" "$ro/tobrik_compare.exe"
if [ "$(id -u)" -eq 0 ]; then
    chattr +i "$ro" 2>/dev/null || true
    trap 'chattr -i "$ro" 2>/dev/null; win_end_programs; e2e_cleanup' EXIT
else
    chmod 555 "$ro"
fi
if touch "$ro/probe" 2>/dev/null; then
    rm -f "$ro/probe"
    e2e_log "SKIP: cannot make a folder read-only here"
    exit 0
fi

win_display
# The prefix's local application data, however Wine names the user's folder; made by the
# first start when missing.
appdata() { find "$prefix/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' 2>/dev/null | head -n 1; }
local_data="$(appdata)"
[ -n "$local_data" ] || e2e_fail "no AppData/Local in $prefix"
folder="$local_data/tobrik-compare"
mkdir -p "$folder"

failures=0
mismatch() {
    e2e_log "MISMATCH $*"
    failures=$((failures + 1))
}
gone=(quorvel1.ini quorvel2.ini quorvel3.ini .quorvel1.ini.1234-0.tmp .pf.skn.99-12.tmp)
kept=(quorvel1.ini.bak .quorvel1.ini.tmp .quorvel2.ini.-1.tmp .quorvel2.ini.12-.tmp notes.txt)
for f in "${gone[@]}" "${kept[@]}"; do printf '[a]\r\nTobrik=quorvel1314\r\n' >"$folder/$f"; done
rm -f "$folder/pf.skn"

(cd "$ro" && exec "$wine_run" "$ro/tobrik_compare.exe" </dev/null >"$w/app.log" 2>&1) &
e2e_app_pid=$!
e2e_win=""
e2e_poll 60 e2e_main_or_dead || true
if [ -z "$e2e_win" ]; then
    cat "$w/app.log" >&2
    e2e_box_shown && e2e_fail "a box instead of the window: '$(xdotool getwindowname "$e2e_box")'"
    e2e_fail "main window did not appear"
fi
e2e_log "main window $e2e_win"
e2e_no_box
[ -f "$folder/pf.skn" ] || mismatch "no pf.skn in $folder"
[ -z "$(ls -A "$ro" | grep -v '^tobrik_compare\.exe$')" ] || mismatch "files in the read-only folder"
for f in "${gone[@]}"; do [ ! -e "$folder/$f" ] || mismatch "$f is still there at start"; done
for f in "${kept[@]}"; do [ -f "$folder/$f" ] || mismatch "$f was removed"; done

"$e2e_work/close_window" "$e2e_win" || e2e_fail "close request not sent"
e2e_poll "$E2E_TIMEOUT" eval '! e2e_app_alive' || e2e_fail "program did not exit after close"
wait "$e2e_app_pid"
rc=$?
e2e_app_pid=""
[ "$rc" -eq 0 ] || mismatch "exit code $rc"
for f in "${kept[@]}"; do rm -f "$folder/$f"; done
chmod 755 "$ro"

if [ "$failures" -ne 0 ]; then
    e2e_fail "$failures check(s) failed"
fi
e2e_log "all checks passed"
