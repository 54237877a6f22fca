#!/usr/bin/env bash
# End to end on Wayland: however the connection to the compositor ends, the program deletes
# its snapshot files and temporary files and exits with status 1, as it does when the X server
# goes. Three ways: the compositor killed while the window is idle with snapshot files beside
# the executable (planted as a run's own would be), killed during a pass held at a folder while
# it writes its temporary files, and the compositor ending the client with a protocol error.
# Usage: wayland_lost.sh EXECUTABLE   (E2E_KEEP=1 keeps the scratch folder)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=wayland_lib.sh
source "$here/wayland_lib.sh"

exe="${1:-}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: wayland_lost.sh EXECUTABLE"

e2e_make_work
w="$e2e_work"
b="$w/bin"

failures=0
mismatch() {
    e2e_log "MISMATCH $*"
    failures=$((failures + 1))
}

# plant: the files a run of the program has beside it after its snapshots, and a temporary
# file of a write under way.
plant() {
    local f
    for f in quorvel1.ini quorvel2.ini quorvel3.ini .quorvel2.ini.0123456789abcdef.tmp; do
        printf '[%s]\nTobrik=quorvel1314\n' "$w/a.txt" >"$b/$f"
    done
}

# connection_ends HOW WHEN SAYS: the program must end with 1, leave nothing of ours, and
# have said SAYS (the toolkit's own line).
connection_ends() {
    local how=$1 when=$2 says=$3 rc left
    case $how in
        kill) wl_kill_weston ;;
        error) wl_cmd error "$e2e_app_pid" | grep -q error && mismatch "no client to end ($when)" ;;
    esac
    e2e_poll "$E2E_TIMEOUT" eval '! e2e_app_alive' || e2e_fail "program did not end ($when)"
    wait "$e2e_app_pid"
    rc=$?
    e2e_app_pid=""
    [ "$rc" -eq 1 ] || mismatch "exit code $rc ($when), expected 1"
    left="$(ls -A "$b" | grep -v '^tobrik_compare$' | grep -v '^pf\.skn$')"
    [ -z "$left" ] || mismatch "left ($when): $left"
    grep -q "$says" "$w/app.log" || mismatch "the toolkit did not say '$says' ($when): $(cat "$w/app.log")"
    e2e_log "checked: $when"
}

# ---- the compositor killed, the window idle, snapshot files beside the executable ----
wl_start_weston
wl_start_app "$exe"
plant
connection_ends kill "compositor killed while idle" "connection broke"

# ---- the compositor killed during a pass ----
python3 - "$w/tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(400):
    p = os.path.join(root, "d%03d" % d)
    os.makedirs(p, exist_ok=True)
    for f in range(250):
        open(os.path.join(p, "f%03d.txt" % f), "w").close()
PY
if e2e_hold open "$w/tree/d300"; then
    wl_start_weston
    wl_start_app "$exe"
    wl_type_into 100 60 "$w/tree"
    wl_type_into 100 123 "$w/result.txt"
    wl_click 62 192 # 快照[1]
    e2e_poll "$E2E_TIMEOUT" e2e_held || mismatch "the pass never opened the held folder"
    writing() { ls -A "$b" | grep -q '^\.quorvel[13]\.ini\..*\.tmp$'; }
    e2e_poll "$E2E_TIMEOUT" writing || mismatch "the pass never wrote a temporary file"
    connection_ends kill "compositor killed during a pass" "connection broke"
    e2e_release
else
    e2e_log "skipped: the compositor going during a pass (holding a pass needs root and fanotify)"
fi

# ---- a protocol error: the compositor ends the client ----
wl_start_weston
wl_start_app "$exe"
plant
connection_ends error "the client ended by the compositor" "experienced a fatal error"

if [ "$failures" -ne 0 ]; then
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "all checks passed"
