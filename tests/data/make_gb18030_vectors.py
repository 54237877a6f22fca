#!/usr/bin/env python3
"""Writes gb18030_four_byte.txt: every code point that Python's gb18030 codec encodes in
four bytes, as runs of consecutive code points with consecutive sequences."""
import sys


def number(seq):
    b = seq
    return (b[0] - 0x81) * 12600 + (b[1] - 0x30) * 1260 + (b[2] - 0x81) * 10 + (b[3] - 0x30)


def main(path):
    runs = []  # [first code point, count, first sequence, first number]
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        seq = chr(cp).encode("gb18030")
        if len(seq) != 4:
            continue
        n = number(seq)
        last = runs[-1] if runs else None
        if last and last[0] + last[1] == cp and last[3] + last[1] == n:
            last[1] += 1
        else:
            runs.append([cp, 1, seq.hex().upper(), n])
    with open(path, "w", encoding="ascii") as out:
        out.write("# Four-byte GB18030 forms from Python's gb18030 codec, made by\n")
        out.write("# make_gb18030_vectors.py: first code point, count, first sequence (hex).\n")
        for cp, count, seq, _ in runs:
            out.write("%04X %d %s\n" % (cp, count, seq))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "gb18030_four_byte.txt")
