#!/usr/bin/env bash
# End to end on Windows: the real tobrik_compare.exe under Wine on a private X server runs a
# snapshot cycle and two-folder jobs (deep, and flat on a drive root), driven only through its
# window with xdotool. The result files are checked byte for byte; a stand-in notepad.exe
# beside the .exe records the viewer's command line.
# Usage: windows_jobs.sh EXE FAKE_NOTEPAD WINE_RUN WINEPREFIX   (E2E_KEEP=1 keeps the scratch
# folder; E2E_DISPLAY=:N uses that X server instead of a new one)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=windows_lib.sh
source "$here/windows_lib.sh"

exe=${1:-} notepad=${2:-} wine_run=${3:-} prefix=${4:-}
[ -f "$exe" ] && [ -f "$notepad" ] && [ -x "$wine_run" ] && [ -n "$prefix" ] ||
    e2e_fail "usage: windows_jobs.sh EXE FAKE_NOTEPAD WINE_RUN WINEPREFIX"
exe=$(realpath "$exe") notepad=$(realpath "$notepad") wine_run=$(realpath "$wine_run")
prefix=$(realpath "$prefix")
for tool in Xvfb xdotool xdpyinfo iconv cmp xxd; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
e2e_build_closer
cp "$exe" "$w/bin/tobrik_compare.exe"
cp "$notepad" "$w/bin/notepad.exe"

old="2020-01-02 03:04:05"
mk() {
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$1" >"$1"
    touch -d "$old" "$1"
}
expect() {
    local f=$1
    shift
    printf '%s\r\n' "$@" | iconv -f UTF-8 -t GB18030 >"$f" || e2e_fail "iconv failed"
}
failures=0
check_same() {
    local what=$1 exp=$2 got=$3
    if [ ! -f "$got" ]; then
        e2e_log "MISMATCH $what: $got was not written"
        failures=$((failures + 1))
        return
    fi
    if cmp -s "$exp" "$got"; then
        e2e_log "ok: $what"
        return
    fi
    failures=$((failures + 1))
    e2e_log "MISMATCH $what: $(cmp "$exp" "$got" 2>&1)"
    diff -u <(iconv -f GB18030 -t UTF-8 "$exp" | sed 's/\r$/<CR>/') \
        <(iconv -f GB18030 -t UTF-8 "$got" 2>&1 | sed 's/\r$/<CR>/') >&2
    diff -u <(xxd "$exp") <(xxd "$got") | head -n 40 >&2
}
# The viewer's command line as the stand-in recorded it: "NOTEPAD " and the path, as it stands.
check_notepad() {
    local what=$1 path=$2
    e2e_poll "$E2E_TIMEOUT" test -f "$w/bin/notepad-called.txt" || {
        e2e_log "MISMATCH $what: notepad was not started"
        failures=$((failures + 1))
        return
    }
    printf 'NOTEPAD %s' "$path" >"$w/notepad.expected"
    check_same "$what" "$w/notepad.expected" "$w/bin/notepad-called.txt"
    rm -f "$w/bin/notepad-called.txt"
}
snap_file() { test -f "$w/bin/$1"; }

# ---- fixtures ----
t="$w/tree"
mk "$t/top.txt"
mk "$t/a/1.txt"
mk "$t/a/keep.txt"
mk "$t/a/c/3.txt"
mk "$t/b/2.txt"
mk "$t/b/中文名.txt"
mkdir -p "$t/empty"
A="$w/A"
B="$w/B"
mk "$A/common.txt"
mk "$A/onlyA.txt"
mk "$A/s/common2.txt"
mk "$A/s/甲.txt"
mk "$A/s/t/onlyA_deep.txt"
mk "$B/common.txt"
printf 'other content\n' >"$B/common.txt"
mk "$B/onlyB.txt"
mk "$B/s/common2.txt"
mk "$B/s/t/乙.txt"
mk "$B/u/onlyB2.txt"
# A small folder as drive X: of the prefix, for the root rule ('X:\' is its own prefix).
root="$w/drive"
mk "$root/r1.txt"
mk "$root/common.txt"
mk "$root/sub/deep.txt"
ln -sfn "$root" "$prefix/dosdevices/x:"
unmap() { rm -f "$prefix/dosdevices/x:"; }
trap 'unmap; win_end_programs; e2e_cleanup' EXIT

win_display

win_start_app "$wine_run" "$w/bin/tobrik_compare.exe" "$w/app.log"

# ---- snapshot cycle, deep ----
res1="$w/out/snap result.txt"
mkdir -p "$w/out"
e2e_type_into 100 60 "$(win "$t")"
e2e_type_into 100 123 "$(win "$res1")"
e2e_click 62 192 # 快照[1]
e2e_answer_box "Tobrik文件对比工具" "snapshot 1"
snap_file quorvel1.ini && snap_file quorvel3.ini || e2e_fail "snapshot 1 left no quorvel1.ini/quorvel3.ini"
mk "$t/a/c/new.txt"
mk "$t/added.txt"
rm "$t/b/2.txt"
touch -d "2021-06-07 08:09:10" "$t/a/1.txt" "$t/b/中文名.txt"
e2e_click 158 192 # 快照[2]
e2e_answer_box "Tobrik文件对比工具" "snapshot 2"
snap_file quorvel2.ini || e2e_fail "snapshot 2 left no quorvel2.ini"
e2e_click 254 192 # 开始比较
e2e_answer_box "Tobrik文件夹比较工具" "snapshot comparison"
T=$(win "$t")
expect "$w/expected-snapshot.txt" \
    "*********新增的文件*********" \
    "$T\\a\\c\\new.txt" \
    "$T\\added.txt" \
    "*********被删除的文件*********" \
    "$T\\b\\2.txt" \
    "*********被修改过的文件*********" \
    "$T\\a\\1.txt" \
    "$T\\b\\中文名.txt"
check_same "snapshot result file" "$w/expected-snapshot.txt" "$res1"
check_notepad "notepad after the snapshot comparison" "$(win "$res1")"

# ---- two folders, deep ----
res2="$w/out/two.txt"
e2e_click 115 11 # 模式二
e2e_poll "$E2E_TIMEOUT" e2e_height_is 320 || e2e_fail "two-folder layout did not appear"
e2e_type_into 100 60 "$(win "$A")"
e2e_type_into 100 122 "$(win "$B")"
e2e_type_into 100 183 "$(win "$res2")"
e2e_click 147 254 # 开始比较 (two folders)
e2e_answer_box "Tobrik文件夹比较工具" "two-folder comparison"
expect "$w/expected-two.txt" \
    "**B文件夹有A文件夹无的文件**" \
    "u\\onlyB2.txt" \
    "s\\t\\乙.txt" \
    "onlyB.txt" \
    "**A文件夹有B文件夹无的文件**" \
    "s\\甲.txt" \
    "s\\t\\onlyA_deep.txt" \
    "onlyA.txt"
check_same "two-folder result file, deep" "$w/expected-two.txt" "$res2"
check_notepad "notepad after the two-folder comparison" "$(win "$res2")"

# ---- two folders, flat, folder A a drive root ----
res3="$w/out/flat.txt"
e2e_click 20 212 # 及所有子文件夹 off (two-folder layout: top 204)
e2e_type_into 100 60 'X:\'
e2e_type_into 100 183 "$(win "$res3")"
e2e_click 147 254
e2e_answer_box "Tobrik文件夹比较工具" "flat two-folder comparison"
expect "$w/expected-flat.txt" \
    "**B文件夹有A文件夹无的文件**" \
    "onlyB.txt" \
    "**A文件夹有B文件夹无的文件**" \
    "r1.txt"
check_same "two-folder result file, flat, drive root" "$w/expected-flat.txt" "$res3"
check_notepad "notepad after the flat comparison" "$(win "$res3")"

# ---- close as a user would ----
e2e_no_box
e2e_close_app
if [ "$e2e_app_rc" -ne 0 ]; then
    e2e_log "MISMATCH exit code: $e2e_app_rc, expected 0"
    failures=$((failures + 1))
fi
for f in quorvel1.ini quorvel2.ini quorvel3.ini; do
    if snap_file "$f"; then
        e2e_log "MISMATCH $f still exists after exit"
        failures=$((failures + 1))
    fi
done
[ -f "$w/run/pf.skn" ] || {
    e2e_log "MISMATCH pf.skn was not written into the current directory"
    failures=$((failures + 1))
}
if [ "$failures" -ne 0 ]; then
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "all checks passed"
