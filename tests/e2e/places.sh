#!/usr/bin/env bash
# End to end: where the snapshot files and pf.skn go, for a portable copy (its folder may be
# written) and an installed one (it may not), started from a current folder that may be
# written or not, with and without XDG_CACHE_HOME. Each case starts the real executable, takes
# snapshot 1 and closes; the files must be where they belong and nowhere else, the runtime
# folder is never used, and with nowhere to write the skin the program says so and ends.
# As root the cases run as nobody (a mode does not stop root); one more runs as root with
# /proc as the current folder.
# Usage: places.sh EXECUTABLE     (E2E_KEEP=1 keeps the scratch folder)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

exe="${1:-}"
[ -n "$exe" ] && [ -x "$exe" ] || e2e_fail "usage: places.sh EXECUTABLE"
for tool in Xvfb xdotool xdpyinfo setpriv; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool"
done
# A clean environment for each case, but a sanitizer build keeps its options (the
# suppressions of the system libraries' own leaks).
sanitizer_env=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
    [ -n "${!v:-}" ] && sanitizer_env+=("$v=${!v}")
done

e2e_make_work
w="$e2e_work"
e2e_build_closer
chmod 755 "$w"
mkdir -p "$w/fakebin"
printf '#!/bin/sh\nexit 0\n' >"$w/fakebin/xdg-open"
chmod 755 "$w/fakebin" "$w/fakebin/xdg-open"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
mine() { [ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$@"; }

mkdir -p "$w/tree/sub"
echo a >"$w/tree/a.txt"
echo b >"$w/tree/sub/b.txt"
mine "$w/tree"
e2e_start_xvfb

failures=0
mismatch() {
    e2e_log "MISMATCH [$case_name] $*"
    failures=$((failures + 1))
}

# Every file of the case's folders, relative to the case's folder, one per line.
files_now() { (cd "$c" && find . -type f | sed 's|^\./||' | sort); }

# run_case NAME PORTABLE CWD CACHE_SET: PORTABLE is yes, no (the executable's folder may not
# be written) or layout (installed beside our desktop entry, its folder writable); CWD is "rw",
# "ro" or an absolute folder; the expected places are SKIN_AT and SNAP_AT (relative to the
# case's folder, "bin" when it is the executable's folder); RUN_AS overrides the user ("self").
run_case() {
    case_name=$1
    local portable=$2 cwd=$3 cache_set=$4 skin_at=$5 snap_at=$6 run_as=${7:-user}
    c="$w/case-$case_name"
    mkdir -p "$c/bin" "$c/rw" "$c/ro" "$c/home" "$c/cache" "$c/xdg"
    cp "$exe" "$c/bin/tobrik_compare"
    local who=("${as_user[@]}")
    [ "$run_as" = self ] && who=()
    if [ ${#who[@]} -gt 0 ]; then
        chown 65534:65534 "$c/rw" "$c/home" "$c/cache" "$c/xdg"
        [ "$portable" = yes ] && chown 65534:65534 "$c/bin"
    fi
    chmod 700 "$c/xdg"
    chmod 555 "$c/ro"
    [ "$portable" = no ] && chmod 555 "$c/bin"
    # Laid out as the package installs it: our desktop entry in the share folder beside bin.
    if [ "$portable" = layout ]; then
        mkdir -p "$c/share/applications"
        : >"$c/share/applications/org.tobrik.FolderCompare.desktop"
    fi
    local dir=$cwd
    case "$cwd" in rw | ro) dir="$c/$cwd" ;; esac
    local env=(env -i PATH="$w/fakebin:/usr/bin:/bin" DISPLAY="$DISPLAY" HOME="$c/home"
        XDG_RUNTIME_DIR="$c/xdg" LANG=C.UTF-8 "${sanitizer_env[@]}")
    [ "$cache_set" = yes ] && env+=(XDG_CACHE_HOME="$c/cache")

    e2e_start_cmd "${who[@]}" "${env[@]}" sh -c 'cd "$1" && exec "$2"' sh "$dir" \
        "$c/bin/tobrik_compare"
    local skin_file="$c/$skin_at/pf.skn"
    [ "$skin_at" = cwd ] && skin_file="$dir/pf.skn"
    [ -f "$skin_file" ] || mismatch "no pf.skn at $skin_file"

    e2e_type_into 100 60 "$w/tree"
    e2e_type_into 100 123 "$c/rw/result.txt"
    e2e_click 62 192 # 快照[1]
    e2e_answer_box "Tobrik文件对比工具" "snapshot 1"
    local expected
    expected="$(
        {
            for f in quorvel1.ini quorvel3.ini; do echo "$snap_at/$f"; done
            [ "$skin_at" = cwd ] || echo "$skin_at/pf.skn"
            [ "$skin_at" = cwd ] && [ "$cwd" = rw ] && echo rw/pf.skn
            echo bin/tobrik_compare
            [ "$portable" = layout ] && echo share/applications/org.tobrik.FolderCompare.desktop
        } | sort
    )"
    local got
    got="$(files_now)"
    [ "$got" = "$expected" ] || mismatch "after snapshot 1: files are
$got
expected
$expected"
    if [ "$snap_at" != bin ]; then
        [ "$(stat -c %a "$c/$snap_at")" = 700 ] || mismatch "$snap_at is not mode 700"
    fi
    e2e_close_app
    [ "$e2e_app_rc" -eq 0 ] || mismatch "exit code $e2e_app_rc"
    got="$(files_now | grep quorvel)"
    [ -z "$got" ] || mismatch "left after close: $got"
    e2e_win=""
    e2e_log "case $case_name done"
}

#        name               portable cwd  cache  skin                          snapshots
run_case portable-rw        yes      rw   yes    cwd                           bin
run_case portable-ro        yes      ro   no     bin                           bin
run_case installed-rw       no       rw   yes    cache/tobrik-compare          cache/tobrik-compare
run_case installed-rw-home  no       rw   no     home/.cache/tobrik-compare    home/.cache/tobrik-compare
run_case installed-ro       no       ro   yes    cache/tobrik-compare          cache/tobrik-compare
run_case installed-ro-home  no       ro   no     home/.cache/tobrik-compare    home/.cache/tobrik-compare
if [ "$(id -u)" -eq 0 ]; then
    # Root may write every folder but /proc's.
    run_case root-proc      yes      /proc no    bin                           bin       self
    # Root may write /usr/bin too; an installed copy still keeps its files in the cache.
    run_case root-installed layout   rw   yes    cache/tobrik-compare          cache/tobrik-compare self
fi

# ---- nowhere to write the skin: the message, then the end with 0 ----
case_name=nowhere
c="$w/case-nowhere"
mkdir -p "$c/bin" "$c/ro"
cp "$exe" "$c/bin/tobrik_compare"
chmod 555 "$c/bin" "$c/ro"
(
    cd "$c/ro" &&
        exec "${as_user[@]}" env -i PATH="$w/fakebin:/usr/bin:/bin" DISPLAY="$DISPLAY" \
            HOME=/nonexistent LANG=C.UTF-8 QT_QPA_PLATFORM=xcb "${sanitizer_env[@]}" \
            "$c/bin/tobrik_compare" \
            </dev/null >"$w/nowhere.log" 2>&1
) &
e2e_app_pid=$!
e2e_win=""
e2e_answer_box "Tobrik文件夹比较工具" "a start with nowhere to write the skin"
e2e_poll "$E2E_TIMEOUT" eval '! e2e_app_alive' || e2e_fail "program did not end after the message"
wait "$e2e_app_pid"
rc=$?
e2e_app_pid=""
[ "$rc" -eq 0 ] || mismatch "exit code $rc"
[ -z "$(find "$c" -name pf.skn)" ] || mismatch "a pf.skn was written"

if [ "$failures" -ne 0 ]; then
    e2e_fail "$failures check(s) failed"
fi
e2e_log "all checks passed"
