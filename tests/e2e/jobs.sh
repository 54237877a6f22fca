#!/usr/bin/env bash
# End to end: the real executable under Xvfb runs one snapshot job and one two-folder job,
# driven only through its window; the result files are checked byte for byte and the opener
# call is checked too.
# Usage: jobs.sh EXECUTABLE     (E2E_KEEP=1 keeps the scratch folder for a look afterwards)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: jobs.sh EXECUTABLE"
for tool in Xvfb xdotool xdpyinfo iconv cmp xxd; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done

e2e_make_work
w="$e2e_work"
e2e_build_closer

# Stand-in opener, first on PATH: records how it was called instead of opening anything.
mkdir -p "$w/fakebin"
cat >"$w/fakebin/xdg-open" <<EOF
#!/bin/sh
{ printf 'argc=%s\n' "\$#"; for a in "\$@"; do printf 'arg=%s\n' "\$a"; done; } >>"$w/opened.tmp"
mv "$w/opened.tmp" "$w/opened"
EOF
chmod +x "$w/fakebin/xdg-open"
export PATH="$w/fakebin:$PATH"

# Names with Chinese characters check the GBK conversion of names read from the disk; each
# folder has at most one, so byte order is the same in UTF-8 and GBK.
# Old fixed times, so that a touched file surely differs even within the same second.
old="2020-01-02 03:04:05"
mk() {
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$1" >"$1"
    touch -d "$old" "$1"
}

# expect FILE LINE...: FILE gets the lines in GB18030 with CR LF, as the program writes.
expect() {
    local f=$1
    shift
    printf '%s\r\n' "$@" | iconv -f UTF-8 -t GB18030 >"$f" || e2e_fail "iconv failed"
}

failures=0
# check_same WHAT EXPECTED ACTUAL: byte comparison; on a mismatch a readable and a hex diff.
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
    echo "--- expected (as UTF-8)  +++ written (as UTF-8)" >&2
    diff -u <(iconv -f GB18030 -t UTF-8 "$exp" | sed 's/\r$/<CR>/') \
        <(iconv -f GB18030 -t UTF-8 "$got" 2>&1 | sed 's/\r$/<CR>/') >&2
    echo "--- hex, expected  +++ hex, written" >&2
    diff -u <(xxd "$exp") <(xxd "$got") | head -n 80 >&2
}

check_opened() {
    local what=$1 path=$2
    e2e_poll "$E2E_TIMEOUT" test -f "$w/opened" || {
        e2e_log "MISMATCH $what: the opener was not run"
        failures=$((failures + 1))
        return
    }
    printf 'argc=1\narg=%s\n' "$path" >"$w/opened.expected"
    check_same "$what" "$w/opened.expected" "$w/opened"
    rm -f "$w/opened"
}

snap_file() { test -f "$w/bin/$1"; }

# ---- fixture of the snapshot job ----
t="$w/tree"
mk "$t/top.txt"
mk "$t/a/1.txt"
mk "$t/a/keep.txt"
mk "$t/a/c/3.txt"
mk "$t/b/2.txt"
mk "$t/b/中文名.txt"
mkdir -p "$t/empty"

e2e_start_xvfb
e2e_start_app "$exe"

# ---- snapshot job: snapshot 1, change the tree, snapshot 2, compare ----
res1="$w/out/snap result.txt" # a space: the opener must get the path as one argument
mkdir -p "$w/out"
e2e_type_into 100 60 "$t"       # 目标编辑框
e2e_type_into 100 123 "$res1"   # 结果存放框, snapshot layout
e2e_click 62 192                # 快照[1]; 及所有子文件夹 is checked, so a deep pass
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

# Walk order: level-1 folders a, b, empty; then a/c; the root's own files last.
expect "$w/expected-snapshot.txt" \
    "*********新增的文件*********" \
    "$t/a/c/new.txt" \
    "$t/added.txt" \
    "*********被删除的文件*********" \
    "$t/b/2.txt" \
    "*********被修改过的文件*********" \
    "$t/a/1.txt" \
    "$t/b/中文名.txt"
check_same "snapshot result file" "$w/expected-snapshot.txt" "$res1"
check_opened "opener after the snapshot comparison" "$res1"

# ---- two-folder job, deep ----
A="$w/A"
B="$w/B"
mk "$A/common.txt"
mk "$A/onlyA.txt"
mk "$A/s/common2.txt"
mk "$A/s/甲.txt"
mk "$A/s/t/onlyA_deep.txt"
mk "$B/common.txt"
printf 'other content\n' >"$B/common.txt" # same path, other content and time: in neither list
mk "$B/onlyB.txt"
mk "$B/s/common2.txt"
mk "$B/s/t/乙.txt"
mk "$B/u/onlyB2.txt"
res2="$w/out/two.txt"

e2e_click 115 11 # 模式二
e2e_poll "$E2E_TIMEOUT" e2e_height_is 320 || e2e_fail "two-folder layout did not appear"
e2e_type_into 100 60 "$A"     # 目标编辑框: folder A
e2e_type_into 100 122 "$B"    # 目标编辑框1: folder B
e2e_type_into 100 183 "$res2" # 结果存放框, two-folder layout
e2e_click 147 254             # 开始比较 (two folders)
e2e_answer_box "Tobrik文件夹比较工具" "two-folder comparison"

expect "$w/expected-two.txt" \
    "**B文件夹有A文件夹无的文件**" \
    "u/onlyB2.txt" \
    "s/t/乙.txt" \
    "onlyB.txt" \
    "**A文件夹有B文件夹无的文件**" \
    "s/甲.txt" \
    "s/t/onlyA_deep.txt" \
    "onlyA.txt"
check_same "two-folder result file" "$w/expected-two.txt" "$res2"
check_opened "opener after the two-folder comparison" "$res2"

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
    echo "--- program output" >&2
    cat "$w/app.log" >&2
    e2e_fail "$failures check(s) failed"
fi
e2e_log "all checks passed"
