#!/usr/bin/env python3
"""Writes a small seed corpus for one fuzz target into a folder."""
import os
import struct
import sys


def catalog(texts, version=b"62", highest=b""):
    head = bytearray(81)
    head[4:4 + len(version)] = version
    head[9:18] = b"ISO8859-1"
    head[47:47 + len(highest)] = highest
    out = bytearray(head)
    for n in range(1, max(texts) + 1):
        rec = bytearray(81)
        t = texts.get(n, b"")[:80]
        rec[:len(t)] = t
        rec[80] = 10
        out += rec
    return bytes(out)


def seeds(name):
    if name == "format_fuzz":
        return [b"Unable to open file %s, errno %i (%x)\0/tmp/data.db",
                b"%B%W9%G%g%L%M%O%T%r%%%q%\0", b"%s<note>%d%J%j%p%c%n%E\0ab",
                b"%K%k%C%F%N%D%l%b%t%X\0" + b"y" * 40, b"%"]
    if name == "catalog_fuzz":
        c = catalog({1: b"%BHello %s", 2: b"plain", 5: b"x" * 80})
        chained = bytearray(c)
        chained[81 * 2 + 80] = ord("x")
        chained[81 * 2:81 * 2 + 6] = b"     5"
        return [struct.pack("<ii", 1, 2) + c, struct.pack("<ii", 2, 5) + bytes(chained),
                struct.pack("<ii", -1, 140) + c[:40], struct.pack("<ii", 562, 337) + c]
    if name == "search_fuzz":
        return [b"kvxmsgs\0/usr/dlc", b"a/b/../c\0,/tmp,C:", b"//server/share/../x\0", b"x/y/.../b\0a,,b,",
                b"../x\0", b"C:/inst/./kvxmsgs\0C:/inst"]
    if name == "env_fuzz":
        return [b"PATH=/bin\0dlc=/usr/dlc\0=C:=C:\\\0\0dlc", b"A=1\0B=2\0\0b"]
    if name == "convmap_fuzz":
        return [b"4242" + b" 16" + b" 5" + b"  0" + b"\0" * 6, b"4242"]
    if name == "convert_fuzz":
        return [b"\x00Hello", b"\x01\xc3\xa9t\xc3\xa9", b"\x02\x82\xa0\x82\xa2", b"\x03\xef\xbb\xbfabc"]
    if name == "compiler_fuzz":
        return [b"# c\ncodepage\tISO8859-1\n1\tHello %s\n2\t" + b"x" * 200 + b"\n", b"1\ta\n1\tb\n", b"x\ty\n"]
    return [b""]


def main():
    name, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for i, data in enumerate(seeds(name)):
        with open(os.path.join(folder, "seed%d" % i), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
