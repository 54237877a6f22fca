#!/usr/bin/env python3
"""Makes the benchmark trees: N empty files in about N/20 folders, four levels deep, names of
8 to 20 bytes (some Chinese, UTF-8 on disk), with fixed modification times.

  gen_tree.py N        ->  $BENCH_TREES/N/A   the tree
                           $BENCH_TREES/N/B   its second copy: 1% of the files removed,
                                              1% added, 1% touched (mtime moved by a day)

Everything comes from one seeded generator, so the same N gives the same trees on every
machine. A finished pair is kept and reused; it is built under a temporary name and renamed
into place only when complete, so a killed run never leaves a half tree that looks cached.
Prints the tree folder.
"""

import os
import random
import shutil
import sys

VERSION = "1"
ASCII = "abcdefghijklmnopqrstuvwxyz0123456789_-"
# Common characters, all within GBK, so every name survives the program's code page.
CHINESE = ("文件夹比较工具数据报告图片音乐视频备份项目测试资料新建文档下载桌面"
           "系统配置日志缓存临时用户程序设置网络安装更新版本记录目录")
BASE_SECONDS = 1_600_000_000
TOUCH_SECONDS = 86_400


def make_name(rng, used):
    while True:
        length = rng.randint(8, 20)
        name = ""
        if rng.random() < 0.15:
            count = rng.randint(1, min(4, (length - 2) // 3))
            name = "".join(rng.choice(CHINESE) for _ in range(count))
        rest = length - len(name.encode("utf-8"))
        name += "".join(rng.choice(ASCII) for _ in range(rest))
        if name not in used:
            used.add(name)
            return name


def level_sizes(folders):
    # Branching b with b + b^2 + b^3 + b^4 close to the folder count.
    b = 1.0
    while b + b**2 + b**3 + b**4 < folders:
        b += 0.01
    sizes = [max(1, round(b**k)) for k in (1, 2, 3)]
    sizes.append(max(1, folders - sum(sizes)))
    return sizes


def plan(n):
    """Folders (relative paths, parents first) and files (folder index, name) of tree A,
    then the names B adds and the indexes of A's files that B removes and touches."""
    rng = random.Random(20240601 + n)
    used = {"": set()}  # names taken per folder
    folders = []  # relative paths
    previous = [""]
    for size in level_sizes(max(1, n // 20)):
        level = []
        for j in range(size):
            parent = previous[j % len(previous)]
            name = make_name(rng, used[parent])
            path = parent + "/" + name if parent else name
            used[path] = set()
            level.append(path)
        folders.extend(level)
        previous = level
    files = []
    for _ in range(n):
        f = rng.randrange(len(folders))
        files.append((f, make_name(rng, used[folders[f]])))
    step = max(1, n // 100) if n >= 100 else 0
    changed = rng.sample(range(n), 2 * step) if step else []
    removed, touched = set(changed[:step]), set(changed[step:])
    added = []
    for _ in range(step):
        f = rng.randrange(len(folders))
        added.append((f, make_name(rng, used[folders[f]])))
    return folders, files, added, removed, touched


def mtime_ns(i):
    return (BASE_SECONDS + i) * 1_000_000_000 + (i * 7919) % 1_000_000_000


def write_tree(root, folders, entries):
    """entries: (folder index, name, mtime in ns)."""
    os.mkdir(root)
    for path in folders:
        os.mkdir(os.path.join(root, path))
    by_folder = {}
    for f, name, ns in entries:
        by_folder.setdefault(f, []).append((name, ns))
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC
    for f, items in by_folder.items():
        dfd = os.open(os.path.join(root, folders[f]), os.O_RDONLY | os.O_DIRECTORY)
        try:
            for name, ns in items:
                os.close(os.open(name, flags, 0o644, dir_fd=dfd))
                os.utime(name, ns=(ns, ns), dir_fd=dfd)
        finally:
            os.close(dfd)


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit():
        sys.exit("usage: gen_tree.py N")
    n = int(sys.argv[1])
    cache = os.environ.get("BENCH_TREES") or "/tmp/tobrik-bench-trees"
    final = os.path.join(cache, str(n))
    marker = os.path.join(final, "complete")
    try:
        with open(marker) as fh:
            if fh.read().strip() == VERSION:
                print(final)
                return
    except OSError:
        pass
    os.makedirs(cache, exist_ok=True)
    if os.path.lexists(final):
        shutil.rmtree(final)
    work = os.path.join(cache, "%d.tmp-%d" % (n, os.getpid()))
    print("generating %d files under %s" % (n, final), file=sys.stderr)
    folders, files, added, removed, touched = plan(n)
    os.mkdir(work)
    try:
        write_tree(os.path.join(work, "A"),
                   folders, [(f, name, mtime_ns(i)) for i, (f, name) in enumerate(files)])
        b = [(f, name, mtime_ns(i) + (TOUCH_SECONDS * 1_000_000_000 if i in touched else 0))
             for i, (f, name) in enumerate(files) if i not in removed]
        b += [(f, name, mtime_ns(n + i)) for i, (f, name) in enumerate(added)]
        write_tree(os.path.join(work, "B"), folders, b)
        with open(os.path.join(work, "complete"), "w") as fh:
            fh.write(VERSION + "\n")
        os.rename(work, final)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    print(final)


if __name__ == "__main__":
    main()
