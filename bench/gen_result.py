#!/usr/bin/env python3
"""Writes a snapshot result of N entry lines in the tool's form (GB18030, CR LF, three
sections) for the viewer's benchmark: gen_result.py FILE N."""
import os
import sys

path, n = sys.argv[1], int(sys.argv[2])
third = n // 3
heads = ["*********新增的文件*********", "*********被删除的文件*********",
         "*********被修改过的文件*********"]
with open(path + ".tmp", "wb") as out:
    for s, head in enumerate(heads):
        out.write((head + "\r\n").encode("gb18030"))
        count = third if s < 2 else n - 2 * third
        out.write("".join("/home/用户/项目 %03d/源代码/模块%04d/文件_%07d.txt\r\n"
                          % (i % 997, i % 7919, i) for i in range(count)).encode("gb18030"))
os.replace(path + ".tmp", path)
