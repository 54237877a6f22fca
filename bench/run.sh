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
#   BENCH_SLOW   the delayed file system's rows, as DELAY_US:FILES pairs (default
#                "1000:20000 200:100000"; "" for none): tree A of that size seen through
#                bench/slowfs.c, which waits DELAY_US in every call, as a network share would.
#                They need /dev/fuse, libfuse3 and the right to mount (root); else they are
#                skipped with the reason.
#   BENCH_SLOW_RUNS  timed runs of each delayed row (default BENCH_RUNS)
#   BENCH_COLD   1: cold cache; as root, the page cache is dropped (echo 3 > drop_caches) before
#                each timed run of a job and of each peer, so every figure starts from the disk.
#                It slows everything else on the machine for a while; off by default.
#
# Job seconds are the bench program's own clock around the job (no process start, no window);
# peer seconds are wall time of the command. Peak memory is the job's growth of the peak
# resident size, divided by the files of one tree. The floor (bench/floor.cpp) is what the
# machine does at least for a pass: as many threads as the cores given (or 32 behind the
# delayed file system) reading the tree with getdents64 and fstatat, writing nothing; its
# CPU seconds and page faults stand beside the pass's. Pin the run to a set of cores with
# taskset (taskset -c 0,1 bench/run.sh): the cores are the ones the run may use.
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
targets=(tobrik_bench tobrik_viewer_bench tobrik_floor)
if [[ -n ${BENCH_BUILD:-} ]]; then
    build=$BENCH_BUILD
    [[ -f $build/build.ninja ]] ||
        cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target "${targets[@]}" >/dev/null
else
    build=$repo/build/release
    [[ -f $build/build.ninja ]] || (cd "$repo" && cmake --preset release >/dev/null)
    (cd "$repo" && cmake --build --preset release --target "${targets[@]}" >/dev/null)
fi
bin=$build/bench/tobrik_bench
[[ -x $bin ]] || { log "no bench program at $bin"; exit 1; }
viewer_bin=$build/bench/tobrik_viewer_bench
floor_bin=$build/bench/tobrik_floor
slowfs_bin=$build/bench/tobrik_slowfs
# Built only where libfuse3's headers are (the configure step looks for them).
if [[ -n ${BENCH_SLOW-1000:20000 200:100000} ]]; then
    cmake --build "$build" --target tobrik_slowfs >/dev/null 2>&1 || true
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tobrik-bench.XXXXXX")
mounts=()
slow_pids=()
cleanup() {
    local m p
    for m in "${mounts[@]}"; do
        umount "$m" 2>/dev/null || fusermount3 -u "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
    # The servers end with their mounts; waiting for them lets the mount points go.
    for p in "${slow_pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -m 700 "$scratch/xdg"
export XDG_RUNTIME_DIR=$scratch/xdg
table=$scratch/table
: >"$table"
notes=$scratch/notes
: >"$notes"
memory=$scratch/memory
: >"$memory"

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
# A figure of the job's own run this round (the pass that came before a second comparison).
peer_field() {
    peer_time=$(field "$1")
}
# The floor with THREADS threads, timed by its own clock; its CPU seconds and page faults go
# beside the pass's.
peer_floor() {
    local line
    line=$("$floor_bin" "$1" "$2")
    peer_time=$(sed -n 's/.*\bseconds=\([^ ]*\).*/\1/p' <<<"$line")
    peer_cpu=$(sed -n 's/.*\bcpu_s=\([^ ]*\).*/\1/p' <<<"$line")
    peer_faults=$(sed -n 's/.*\bfaults=\([^ ]*\).*/\1/p' <<<"$line")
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
    local -a job_s=() job_mem=() job_cpu=() job_faults=() job_held=() job_trimmed=()
    local -A peer_s=() peer_c=() peer_f=()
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
            job_cpu+=("$(field cpu_s)")
            job_faults+=("$(field faults)")
            local held trimmed
            held=$(field held_kb)
            trimmed=$(field trimmed_kb)
            if [[ -n $held && $held != -1 ]]; then
                job_held+=("$(awk -v h="$held" -v b="$(field base_kb)" -v n="$n" \
                    'BEGIN { printf "%.0f", (h - b) * 1024 / n }')")
                job_trimmed+=("$(awk -v h="$trimmed" -v b="$(field base_kb)" -v n="$n" \
                    'BEGIN { printf "%.0f", (h - b) * 1024 / n }')")
            fi
        fi
        for i in "${!peer_cmds[@]}"; do
            peer_time=
            peer_cpu=
            peer_faults=
            if ((round > 0)); then drop_cache; fi
            t0=$(now)
            eval "${peer_cmds[$i]}"
            t1=$(now)
            [[ -n $peer_time ]] || peer_time=$(elapsed "$t0" "$t1")
            if ((round > 0)); then
                peer_s[$i]+="$peer_time "
                if [[ -n $peer_cpu ]]; then
                    peer_c[$i]+="$peer_cpu "
                    peer_f[$i]+="$peer_faults "
                fi
            fi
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
        # Beside a floor: the CPU seconds and page faults of the pass against the floor's.
        if [[ -n ${peer_c[$i]:-} ]]; then
            # shellcheck disable=SC2086 # lists of numbers
            printf '%s\t%s\t%s\t%s\t%s\t-\n' "$n" "$name CPU s" "${peer_names[$i]}" \
                "$(median "${job_cpu[@]}")" "$(median ${peer_c[$i]})" >>"$table"
            # shellcheck disable=SC2086
            printf '%s\t%s\t%s\t%s\t%s\t-\n' "$n" "$name faults" "${peer_names[$i]}" \
                "$(median "${job_faults[@]}")" "$(median ${peer_f[$i]})" >>"$table"
        fi
    done
    if ((${#job_held[@]})); then
        printf '%s\t%s\t%s\t%s\t%s\n' "$n" "$name" "$jm" "$(median "${job_held[@]}")" \
            "$(median "${job_trimmed[@]}")" >>"$memory"
    fi
}

# mount_slow DELAY_US SOURCE: the source seen through the delayed file system; leaves the mount
# point in slow_mnt, or nothing there and the reason in the notes. Not in a subshell: the mount
# and its server are kept for the cleanup.
slow_mnt=
mount_slow() {
    local delay=$1 source=$2 mnt
    mnt=$scratch/slow-$delay-$(basename "$(dirname "$source")")
    slow_mnt=
    if [[ ! -e /dev/fuse ]]; then
        echo "delayed file system skipped: no /dev/fuse" >>"$notes"
        return
    fi
    if [[ ! -x $slowfs_bin ]]; then
        echo "delayed file system skipped: tobrik_slowfs not built (libfuse3-dev missing)" >>"$notes"
        return
    fi
    mkdir -p "$mnt"
    # On the run's cores, as the kernel's side of a share is; its waits take no CPU.
    "$slowfs_bin" "$source" "$mnt" "$delay" >"$scratch/slowfs-$delay.log" 2>&1 &
    local pid=$! tries
    slow_pids+=("$pid")
    for ((tries = 0; tries < 50; tries++)); do
        if [[ $(stat -f -c %T "$mnt" 2>/dev/null) == fuse* ]]; then
            mounts+=("$mnt")
            slow_mnt=$mnt
            return
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "delayed file system skipped: the FUSE mount failed ($(tr '\n' ' ' <"$scratch/slowfs-$delay.log"))" \
        >>"$notes"
    kill "$pid" 2>/dev/null || true
}

for n in $sizes; do
    trees=$(python3 "$here/gen_tree.py" "$n")
    a=$trees/A
    b=$trees/B
    step=$((n >= 100 ? n / 100 : 0))
    log "size $n ($trees)"
    bench "$n" "snapshot pass" "snapshot $a" - \
        "find -printf" "peer_find '$a'" \
        "floor $cores" "peer_floor $cores '$a'"
    bench "$n" "snapshotReport" "compare $a $b" $((3 + 3 * step)) \
        "snapshot pass" "peer_snapshot '$a'" \
        "find -printf" "peer_find '$a'" \
        "diff -rq A B" "peer_diff '$a' '$b'"
    # Nothing of the passes left: both snapshot files read from the disk again.
    bench "$n" "second compare" "recompare $a $b" $((3 + 3 * step)) \
        "snapshot pass" "peer_field pass_seconds"
    bench "$n" "two-folder job" "twofolder $a $b" $((2 + 2 * step)) \
        "diff -rq A B" "peer_diff '$a' '$b'" \
        "comm -3 finds" "peer_comm '$a' '$b'"
done

# Behind the delayed file system: the pass against the floor with 32 threads (what a share
# gives to many reads in flight) and against find.
slow_runs=${BENCH_SLOW_RUNS:-$runs}
for pair in ${BENCH_SLOW-1000:20000 200:100000}; do
    delay=${pair%%:*}
    n=${pair##*:}
    trees=$(python3 "$here/gen_tree.py" "$n")
    mount_slow "$delay" "$trees/A"
    mnt=$slow_mnt
    [[ -n $mnt ]] || continue
    log "size $n behind ${delay} us per call ($mnt)"
    runs=$slow_runs bench "$n" "pass ${delay}us" "snapshot $mnt" - \
        "floor 32" "peer_floor 32 '$mnt'" \
        "find -printf" "peer_find '$mnt'"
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

printf '\n%-8s %-20s %-14s %9s %9s %7s %9s %10s %5s\n' \
    files job peer "job s" "peer s" ratio "job us/f" "peak B/f" cores
awk -F'\t' -v cores="$cores" '{
    per = $6 == "-" ? "-" : sprintf("%.2f", $4 * 1e6 / $1)
    printf "%-8s %-20s %-14s %9.3f %9.3f %7.2f %9s %10s %5s\n",
        $1, $2, $3, $4, $5, ($5 > 0 ? $4 / $5 : 0), per, $6, cores
}' "$table"
echo "job s: snapshotReport alone; peak B/f: the snapshot pass, the whole snapshot cycle (two"
echo "passes and snapshotReport), the whole two-folder job; per file of one tree."
echo "viewer open: read, index, first paint, Ctrl+End and 100 pages up; files = lines, B/f per line."
echo "viewer sort, hide, save: the step alone on an open whole drive's result, to its paint (or"
echo "the saved file's rename); peak B/f: the whole run's growth, the open included."
echo "CPU s, faults: the job's CPU seconds and page faults (all threads) against the floor's; the"
echo "columns then hold those, not seconds. second compare: a second snapshotReport that reads"
echo "both snapshot files from disk, against snapshot 1's pass of the same run. pass NNus: the"
echo "pass on tree A seen through the delayed file system, NN us per call."
# The pass's time as the tree grows: against the first size's, beside the files' ratio.
awk -F'\t' '$2 == "snapshot pass" && $3 ~ /^find/ { n[++k] = $1; s[k] = $4 }
    END { for (i = 2; i <= k; i++) {
        if (i == 2) printf "\n%-20s %9s %9s\n", "pass time", "ratio", "files"
        printf "%-20s %9.2f %9.2f\n", n[i] "/" n[1], s[i] / s[1], n[i] / n[1] } }' "$table"
if [[ -s $memory ]]; then
    printf '\n%-8s %-20s %10s %10s %12s\n' files job "peak B/f" "held B/f" "trimmed B/f"
    awk -F'\t' '{ printf "%-8s %-20s %10s %10s %12s\n", $1, $2, $3, $4, $5 }' "$memory"
    echo "held: resident memory the idle window keeps after the pass (快照[1]), per file;"
    echo "trimmed: the same after malloc_trim, what the allocator kept but could give back."
fi
if [[ $cold == 1 ]]; then
    echo "cold: the page cache was dropped before each timed run of a job and of each peer."
else
    echo "warm: the trees were read once before the timed runs and stay in the page cache."
fi
if [[ -s $notes ]]; then
    echo
    cat "$notes"
fi
