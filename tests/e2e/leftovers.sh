#!/usr/bin/env bash
# End to end: what a copy that died leaves is never trusted. Snapshot files and temporary files
# of ours planted in the snapshot folder are gone when the window opens, while links and other
# names stay as they are; a display killed during a pass ends the program with the snapshot
# files removed, and the next start, asked to compare, finds no snapshot to compare.
# Usage: leftovers.sh EXECUTABLE     (E2E_KEEP=1 keeps the scratch folder)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: leftovers.sh EXECUTABLE"
for tool in Xvfb xdotool xdpyinfo python3; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
b="$w/bin"
e2e_build_closer
mkdir -p "$w/fakebin" "$w/outside"
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$w" >"$w/fakebin/xdg-open"
chmod +x "$w/fakebin/xdg-open"
export PATH="$w/fakebin:$PATH"

failures=0
mismatch() {
    e2e_log "MISMATCH $*"
    failures=$((failures + 1))
}

# ---- start-up: a dead copy's files go, everything else stays ----
snapshot() { printf '[%s]\nTobrik=quorvel1314\n' "$w/tree/a.txt" >"$1"; }
gone=(quorvel1.ini quorvel2.ini .quorvel1.ini.0123456789abcdef.tmp
    .quorvel3.ini.00000000deadbeef.tmp .pf.skn.fedcba9876543210.tmp)
kept=(quorvel1.ini.bak .quorvel1.ini.tmp .quorvel1.ini.0123456789ABCDEF.tmp
    .quorvel2.ini.0123456789abcde.tmp .quorvel2.ini.0123456789abcdef0.tmp
    .quorvel1.ini.1234-5.tmp pf.skn.tmp notes.txt)
for f in "${gone[@]}" "${kept[@]}"; do snapshot "$b/$f"; done
snapshot "$w/outside/target.ini"
cp "$w/outside/target.ini" "$w/outside/target.orig"
# A link at a snapshot name and one at a temporary name: neither followed nor removed.
ln -s "$w/outside/target.ini" "$b/quorvel3.ini"
ln -s "$w/outside/target.ini" "$b/.quorvel2.ini.1111111111111111.tmp"
mkdir "$b/.quorvel2.ini.2222222222222222.tmp"
mkfifo "$b/.quorvel1.ini.3333333333333333.tmp"

e2e_start_xvfb
e2e_start_app "$exe"
for f in "${gone[@]}"; do [ ! -e "$b/$f" ] || mismatch "$f is still there at start"; done
for f in "${kept[@]}"; do [ -f "$b/$f" ] || mismatch "$f was removed"; done
for f in quorvel3.ini .quorvel2.ini.1111111111111111.tmp; do
    [ -L "$b/$f" ] || mismatch "the link $f was removed"
done
[ -d "$b/.quorvel2.ini.2222222222222222.tmp" ] || mismatch "a folder was removed"
[ -p "$b/.quorvel1.ini.3333333333333333.tmp" ] || mismatch "a FIFO was removed"
cmp -s "$w/outside/target.ini" "$w/outside/target.orig" || mismatch "a link's target changed"
e2e_close_app
e2e_log "start-up clean-up checked"
rm -rf "${kept[@]/#/$b/}" "$b/quorvel3.ini" "$b"/.quorvel*.tmp

# display_goes WHEN: kills the X server; the program must end with 1 and leave nothing of ours.
display_goes() {
    kill -9 "$e2e_xvfb_pid"
    wait "$e2e_xvfb_pid" 2>/dev/null
    e2e_xvfb_pid=""
    e2e_poll "$E2E_TIMEOUT" eval '! e2e_app_alive' || e2e_fail "program did not end without its display ($1)"
    wait "$e2e_app_pid"
    local rc=$? left
    e2e_app_pid=""
    e2e_win=""
    [ "$rc" -eq 1 ] || mismatch "exit code $rc without a display ($1), expected 1"
    left="$(ls -A "$b" | grep -v '^tobrik_compare$' | grep -v '^pf\.skn$')"
    [ -z "$left" ] || mismatch "left after the display went ($1): $left"
    grep -q "connection broke" "$w/app.log" || mismatch "the toolkit did not say why: $(cat "$w/app.log")"
    e2e_log "the display went $1"
}

# ---- the display killed during a pass ----
# The pass is held in its middle, where it has written part of its files: the open of a folder
# halfway through the tree waits (a fanotify permission event, which needs root) until the
# display is gone. A pass of this tree takes a fraction of a second: a test that hoped to look
# in time would miss it on a fast machine or a busy one.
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
    e2e_start_app "$exe"
    e2e_type_into 100 60 "$w/tree"
    e2e_type_into 100 123 "$w/result.txt"
    e2e_click 62 192 # 快照[1]
    e2e_poll "$E2E_TIMEOUT" e2e_held || mismatch "the pass never opened the held folder"
    writing() { ls -A "$b" | grep -q '^\.quorvel[13]\.ini\..*\.tmp$'; }
    if e2e_poll "$E2E_TIMEOUT" writing; then
        e2e_log "the pass is writing; the display goes"
    else
        mismatch "the pass never wrote a temporary file"
    fi
    display_goes "during a pass"
    e2e_release
else
    e2e_log "skipped: the display going during a pass (holding a pass needs root and fanotify)"
    kill -9 "$e2e_xvfb_pid"
    wait "$e2e_xvfb_pid" 2>/dev/null
    e2e_xvfb_pid=""
fi

# Idle after two whole snapshots: the files a comparison would trust go with the display.
mkdir -p "$w/small"
echo a >"$w/small/a.txt"
e2e_start_xvfb
e2e_start_app "$exe"
e2e_type_into 100 60 "$w/small"
e2e_type_into 100 123 "$w/result.txt"
e2e_click 62 192 # 快照[1]
e2e_answer_box "Tobrik文件对比工具" "snapshot 1"
e2e_click 158 192 # 快照[2]
e2e_answer_box "Tobrik文件对比工具" "snapshot 2"
for f in quorvel1.ini quorvel2.ini quorvel3.ini; do
    [ -f "$b/$f" ] || mismatch "the snapshots wrote no $f"
done
display_goes "after two snapshots"

# The next start: nothing to compare against.
e2e_start_xvfb
e2e_start_app "$exe"
e2e_type_into 100 60 "$w/small"
e2e_type_into 100 123 "$w/result.txt"
e2e_click 254 192 # 开始比较
e2e_answer_box "Tobrik文件对比工具" "comparing after a lost display (未获取完整文件信息！)"
[ ! -e "$w/result.txt" ] || mismatch "a result was written from the dead copy's snapshot"
[ ! -e "$w/opened" ] || mismatch "the viewer was started"
e2e_close_app

if [ "$failures" -ne 0 ]; then
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "all checks passed"
