#!/usr/bin/env bash
# Times the engine's jobs on generated trees side by side with the tools a user would otherwise
# pick, in the same run, and prints one table.
#
#   bench/run.sh
#
# Environment:
#   BENCH_SIZES  tree sizes in files (default "100000"; the full run is "100000 1000000")
#   BENCH_RUNS   timed runs of each job and each peer, after one warm-up run (default 3)
#   BENCH_TREES  where generated trees are kept between runs (default /tmp/tobrik-bench-trees)
#   BENCH_BUILD  build folder to use (default build/release, configured from the release preset)
#   BENCH_VIEWER_LINES  lines of the generated result the viewer opens (default 1000000)
#   BENCH_COLD   1: cold cache; as root, the page cache is dropped (echo 3 > drop_caches) before
#                each timed run of a job and of each peer, so every figure starts from the disk.
#                It slows everything else on the machine for a while; off by default.
#
# Job seconds are the bench program's own clock around the job (no process start, no window);
# peer seconds are wall time of the command. Peak memory is the job's growth of the peak
# resident size, divided by the files of one tree.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
sizes=${BENCH_SIZES:-100000}
runs=${BENCH_RUNS:-3}
export BENCH_TREES=${BENCH_TREES:-/tmp/tobrik-bench-trees}
# Byte order and no locale work, so the peers behave the same on every machine.
export LC_ALL=C
export QT_QPA_PLATFORM=offscreen
cores=$(nproc)
cold=${BENCH_COLD:-0}

log() { printf '%s\n' "$*" >&2; }

if [[ $cold == 1 ]]; then
    if [[ $EUID -ne 0 || ! -w /proc/sys/vm/drop_caches ]]; then
        log "BENCH_COLD=1 needs root (it writes /proc/sys/vm/drop_caches)"
        exit 1
    fi
fi
# Before a timed run in cold mode: everything written reaches the disk, then the page cache
# (file data, folder entries and inodes) goes.
drop_cache() {
    if [[ $cold == 1 ]]; then
        sync
        echo 3 >/proc/sys/vm/drop_caches
    fi
}

# --- build -------------------------------------------------------------------------------
if [[ -n ${BENCH_BUILD:-} ]]; then
    build=$BENCH_BUILD
    [[ -f $build/build.ninja ]] ||
        cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target tobrik_bench tobrik_viewer_bench >/dev/null
else
    build=$repo/build/release
    [[ -f $build/build.ninja ]] || (cd "$repo" && cmake --preset release >/dev/null)
    (cd "$repo" && cmake --build --preset release --target tobrik_bench tobrik_viewer_bench >/dev/null)
fi
bin=$build/bench/tobrik_bench
[[ -x $bin ]] || { log "no bench program at $bin"; exit 1; }
viewer_bin=$build/bench/tobrik_viewer_bench

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tobrik-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/xdg"
export XDG_RUNTIME_DIR=$scratch/xdg
table=$scratch/table
: >"$table"
notes=$scratch/notes
: >"$notes"

now() { printf '%s' "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One run of the bench program in a fresh scratch folder; leaves its figures in job_line.
job_line=
run_job() {
    local dir=$scratch/job
    rm -rf "$dir"
    mkdir "$dir"
    if ! job_line=$(cd "$dir" && "$bin" "$@" 2>"$scratch/job.err"); then
        log "tobrik_bench $* failed:"
        cat "$scratch/job.err" >&2
        exit 1
    fi
    rm -rf "$dir"
}
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$job_line"; }

# Peers print nothing; their wall time is the figure.
peer_find() { find "$1" -type f -printf '%T@ %p\n' >/dev/null; }
peer_diff() { diff -rq "$1" "$2" >/dev/null || [[ $? -eq 1 ]]; }
peer_comm() {
    comm -3 <(cd "$1" && find . -type f | sort) <(cd "$2" && find . -type f | sort) >/dev/null
}
# Timed by the bench program's own clock, like the jobs, so the ratio compares work with work.
peer_snapshot() {
    run_job snapshot "$1"
    peer_time=$(field seconds)
}

# bench SIZE JOB_NAME "JOB ARGS" EXPECTED_LINES PEER_NAME "PEER COMMAND" ...
# Runs the job and its peers in turn: one warm-up round, then BENCH_RUNS timed rounds.
bench() {
    local n=$1 name=$2 job=$3 expect=$4
    shift 4
    local -a peer_names=() peer_cmds=()
    while (($#)); do
        peer_names+=("$1")
        peer_cmds+=("$2")
        shift 2
    done
    local -a job_s=() job_mem=()
    local -A peer_s=()
    local round i t0 t1
    for ((round = 0; round <= runs; round++)); do
        log "  $name, round $round of $runs"
        if ((round > 0)); then drop_cache; fi
        # shellcheck disable=SC2086 # the job's arguments are words by design
        run_job $job
        local lines
        lines=$(field result_lines)
        if [[ $round -eq 0 && $expect != - && $lines != "$expect" ]]; then
            echo "$n $name: result file has $lines lines, expected $expect" >>"$notes"
        fi
        if ((round > 0)); then
            job_s+=("$(field seconds)")
            job_mem+=("$(awk -v p="$(field peak_kb)" -v b="$(field base_kb)" -v n="$n" \
                'BEGIN { printf "%.0f", (p - b) * 1024 / n }')")
        fi
        for i in "${!peer_cmds[@]}"; do
            peer_time=
            if ((round > 0)); then drop_cache; fi
            t0=$(now)
            eval "${peer_cmds[$i]}"
            t1=$(now)
            [[ -n $peer_time ]] || peer_time=$(elapsed "$t0" "$t1")
            if ((round > 0)); then peer_s[$i]+="$peer_time "; fi
        done
    done
    local js jm ps
    js=$(median "${job_s[@]}")
    jm=$(median "${job_mem[@]}")
    for i in "${!peer_cmds[@]}"; do
        # shellcheck disable=SC2086 # a list of numbers
        ps=$(median ${peer_s[$i]})
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$name" "${peer_names[$i]}" "$js" "$ps" "$jm" \
            >>"$table"
    done
}

for n in $sizes; do
    trees=$(python3 "$here/gen_tree.py" "$n")
    a=$trees/A
    b=$trees/B
    step=$((n >= 100 ? n / 100 : 0))
    log "size $n ($trees)"
    bench "$n" "snapshot pass" "snapshot $a" - \
        "find -printf" "peer_find '$a'"
    bench "$n" "snapshotReport" "compare $a $b" $((3 + 3 * step)) \
        "snapshot pass" "peer_snapshot '$a'" \
        "find -printf" "peer_find '$a'" \
        "diff -rq A B" "peer_diff '$a' '$b'"
    bench "$n" "two-folder job" "twofolder $a $b" $((2 + 2 * step)) \
        "diff -rq A B" "peer_diff '$a' '$b'" \
        "comm -3 finds" "peer_comm '$a' '$b'"
done

# The viewer: load, first paint, Ctrl+End and 100 pages up, against reading the same file
# through iconv and counting its lines. A result of the tool's own form, made once.
viewer_lines=${BENCH_VIEWER_LINES:-1000000}
viewer_file=$BENCH_TREES/viewer-result-$viewer_lines.txt
if [[ ! -s $viewer_file ]]; then
    mkdir -p "$BENCH_TREES"
    python3 "$here/gen_result.py" "$viewer_file" "$viewer_lines"
fi
log "viewer, $viewer_lines lines ($viewer_file)"
bin=$viewer_bin bench "$viewer_lines" "viewer open" "viewer $viewer_file" $((viewer_lines + 3)) \
    "iconv GB18030" "iconv -f GB18030 -t UTF-8 '$viewer_file' >/dev/null" \
    "wc -l" "wc -l '$viewer_file' >/dev/null"

# Reading a whole drive's result once it is open: 按路径排序, two folders hidden, the lines saved
# as UTF-8, against sort, grep -v and iconv on the same file (their output to a file: grep
# stops at the first match when it writes to /dev/null). iconv -c passes over the "€" it cannot
# read, and grep -v hides a text anywhere in the line, where the viewer hides a folder's lines.
drive_file=$BENCH_TREES/viewer-drive-$viewer_lines.txt
if [[ ! -s $drive_file ]]; then
    mkdir -p "$BENCH_TREES"
    python3 "$here/gen_result.py" "$drive_file" "$viewer_lines" drive
fi
drive_lines=$(wc -l <"$drive_file")
peer_out=$scratch/peer.out
log "viewer on a whole drive's result, $viewer_lines lines ($drive_file)"
bin=$viewer_bin bench "$viewer_lines" "viewer sort" "viewer-sort $drive_file" "$drive_lines" \
    "sort" "sort -o '$peer_out' '$drive_file'"
bin=$viewer_bin bench "$viewer_lines" "viewer hide" "viewer-hide $drive_file /var/cache;/tmp" - \
    "grep -v" "grep -a -v -F -e /var/cache -e /tmp '$drive_file' >'$peer_out' || true"
bin=$viewer_bin bench "$viewer_lines" "viewer save" "viewer-save $drive_file $scratch/saved.txt" \
    "$drive_lines" \
    "iconv -c" "iconv -c -f GB18030 -t UTF-8 '$drive_file' >'$peer_out' || true"

printf '\n%-8s %-15s %-14s %9s %9s %7s %9s %10s %5s\n' \
    files job peer "job s" "peer s" ratio "job us/f" "peak B/f" cores
awk -F'\t' -v cores="$cores" '{
    printf "%-8s %-15s %-14s %9.3f %9.3f %7.2f %9.2f %10s %5s\n",
        $1, $2, $3, $4, $5, ($5 > 0 ? $4 / $5 : 0), $4 * 1e6 / $1, $6, cores
}' "$table"
echo "job s: snapshotReport alone; peak B/f: the snapshot pass, the whole snapshot cycle (two"
echo "passes and snapshotReport), the whole two-folder job; per file of one tree."
echo "viewer open: read, index, first paint, Ctrl+End and 100 pages up; files = lines, B/f per line."
echo "viewer sort, hide, save: the step alone on an open whole drive's result, to its paint (or"
echo "the saved file's rename); peak B/f: the whole run's growth, the open included."
if [[ $cold == 1 ]]; then
    echo "cold: the page cache was dropped before each timed run of a job and of each peer."
else
    echo "warm: the trees were read once before the timed runs and stay in the page cache."
fi
if [[ -s $notes ]]; then
    echo
    cat "$notes"
fi
