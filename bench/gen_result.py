#!/usr/bin/env python3
"""Writes a snapshot result of N entry lines in the tool's form (GB18030, CR LF) for the
viewer's benchmark:

  gen_result.py FILE N          three sections of generated paths, each in no order
  gen_result.py FILE N drive    a whole drive's result: the files of a tree like a Linux
                                system's (/usr, /home/用户, /var/cache, /tmp ...) in the walk's
                                order, folder after folder level by level, so one package's
                                files are scattered; four sections, the last the unread folders;
                                a few names hold "€", four-byte characters and "␊"

Both come from fixed rules or one seeded generator, so the same N gives the same file."""
import os
import random
import sys


def encode(text):
    # Code page 936 as the tool writes it ("€" is the one byte 0x80), GB18030's four-byte
    # forms for the rest.
    out = bytearray()
    for c in text:
        if c == "€":
            out += b"\x80"
            continue
        try:
            out += c.encode("gbk")
        except UnicodeEncodeError:
            out += c.encode("gb18030")
    return bytes(out)


def plain(out, n):
    third = n // 3
    heads = ["*********新增的文件*********", "*********被删除的文件*********",
             "*********被修改过的文件*********"]
    for s, head in enumerate(heads):
        out.write((head + "\r\n").encode("gb18030"))
        count = third if s < 2 else n - 2 * third
        out.write("".join("/home/用户/项目 %03d/源代码/模块%04d/文件_%07d.txt\r\n"
                          % (i % 997, i % 7919, i) for i in range(count)).encode("gb18030"))


TOP = ["usr/share", "usr/lib", "usr/include", "usr/bin", "opt", "var/cache", "var/lib",
       "var/log", "home/用户", "home/用户/.cache", "srv/数据", "tmp", "etc"]
ASCII = ["doc", "icons", "hicolor", "48x48", "apps", "locale", "zh_CN", "LC_MESSAGES", "man",
         "python3", "dist-packages", "site-packages", "node_modules", "src", "include", "build",
         "test", "data", "fonts", "truetype", "themes", "Adobe", "mime", "packages", "x86_64"]
CHINESE = ["项目", "报告", "照片 2023", "文档", "备份", "下载", "桌面", "音乐", "视频", "工作",
           "资料 汇总", "财务", "新建文件夹", "会议记录", "课程"]
ODD = ["价格€表", "𠀀四字节", "笑脸😀", "换行␊名字", "a b c", "Ω希腊"]
EXT = [".txt", ".png", ".so", ".py", ".h", ".gz", ".json", ".docx", ".mo", ".svg"]


def folder_name(rng):
    r = rng.random()
    if r < 0.55:
        return rng.choice(ASCII) + ("" if rng.random() < 0.5 else "-%d.%d" % (
            rng.randint(1, 9), rng.randint(0, 30)))
    if r < 0.95:
        return rng.choice(CHINESE) + ("" if rng.random() < 0.6 else " %d" % rng.randint(1, 99))
    return rng.choice(ODD)


def file_name(rng, i):
    r = rng.random()
    if r < 0.6:
        stem = "%s_%d" % (rng.choice(ASCII), i)
    elif r < 0.97:
        stem = "%s%d" % (rng.choice(CHINESE), i)
    else:
        stem = "%s%d" % (rng.choice(ODD), i)
    return stem + rng.choice(EXT)


def drive(out, n):
    rng = random.Random(20250101 + n)
    # The walk: folders level by level, each folder's files listed when it is reached; the
    # folders are made while the walk goes, until there are enough for N files.
    budget = n // 10 + len(TOP)
    level = ["/" + t for t in TOP]
    made = len(level)
    files = []
    unread = []
    serial = 0
    while len(files) < n:
        following = []
        for folder in level:
            for _ in range(rng.randint(0, 20)):
                files.append(folder + "/" + file_name(rng, serial))
                serial += 1
            if made < budget:
                names = {folder_name(rng) for _ in range(rng.randint(1, 6))}
                for name in sorted(names, key=lambda _: rng.random()):
                    following.append(folder + "/" + name)
                made += len(names)
            if rng.random() < 0.0005:
                unread.append(folder)
        # Out of folders before N files: the last level lists more.
        level = following or level
    files = files[:n]
    marks = [rng.random() for _ in files]
    heads = [("*********新增的文件*********", lambda m: m < 0.55),
             ("*********被删除的文件*********", lambda m: 0.55 <= m < 0.8),
             ("*********被修改过的文件*********", lambda m: m >= 0.8)]
    for head, chosen in heads:
        out.write(encode(head + "\r\n"))
        out.write(encode("".join(f + "\r\n" for f, m in zip(files, marks) if chosen(m))))
    out.write(encode("*********无法读取的文件夹*********\r\n"))
    out.write(encode("".join(f + "\r\n" for f in unread)))


path, n = sys.argv[1], int(sys.argv[2])
with open(path + ".tmp", "wb") as out:
    if len(sys.argv) > 3 and sys.argv[3] == "drive":
        drive(out, n)
    else:
        plain(out, n)
os.replace(path + ".tmp", path)
