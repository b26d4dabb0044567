#!/usr/bin/env python3
"""Writes the reference tables the converter comparison reads: for every code
of every page the map holds, the character glibc's iconv and ICU's uconv read
it as. One file per page, one line per code: CODE ICONV UCONV (hex; "-" for no
character, "?" where that converter lacks the page).
Usage: reference.py OUTPUT-FOLDER"""
import ctypes
import os
import subprocess
import sys

SINGLE = ["ISO8859-1", "ISO8859-2", "ISO8859-3", "ISO8859-4", "ISO8859-5", "ISO8859-6", "ISO8859-7",
          "ISO8859-8", "ISO8859-9", "ISO8859-10", "ISO8859-13", "ISO8859-14", "ISO8859-15", "ISO8859-16",
          "IBM437", "IBM850", "IBM852", "IBM855", "IBM857", "IBM860", "IBM861", "IBM862", "IBM863",
          "IBM865", "IBM866", "IBM869", "CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1256",
          "CP1257", "KOI8-R", "KOI8-U", "TIS-620"]
DOUBLE = ["SHIFT-JIS", "EUCJIS", "GB2312", "CP936", "BIG-5", "CP950", "KSC5601", "CP949"]

# The names each converter knows the pages by.
ICONV = {"EUCJIS": "EUC-JP", "SHIFT-JIS": "SHIFT_JIS", "KSC5601": "EUC-KR", "BIG-5": "BIG5"}
UCONV = {"SHIFT-JIS": "Shift_JIS", "EUCJIS": "EUC-JP", "GB2312": "GB2312", "CP936": "windows-936",
         "BIG-5": "Big5", "CP950": "windows-950", "KSC5601": "EUC-KR", "CP949": "windows-949",
         "TIS-620": "TIS-620", "KOI8-R": "KOI8-R", "KOI8-U": "KOI8-U"}


def uconv_name(page):
    if page in UCONV:
        return UCONV[page]
    if page.startswith("ISO8859-"):
        return "ISO-8859-" + page[8:]
    if page.startswith("CP"):
        return "windows-" + page[2:]
    return page   # IBM437 ...


def codes(page):
    out = list(range(256))
    if page in DOUBLE:
        out += [lead << 8 | trail for lead in range(0x81, 0x100) for trail in range(0x40, 0x100)]
    return out


def as_bytes(code):
    return bytes([code]) if code < 0x100 else bytes([code >> 8, code & 0xFF])


class Iconv:
    def __init__(self):
        self.libc = ctypes.CDLL(None)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        self.libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                                    ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
        self.libc.iconv_close.argtypes = [ctypes.c_void_p]

    def table(self, page, all_codes):
        cd = self.libc.iconv_open(b"UTF-32LE", ICONV.get(page, page).encode())
        if cd in (None, ctypes.c_void_p(-1).value):
            return None
        result = {}
        out = ctypes.create_string_buffer(64)
        for code in all_codes:
            src = as_bytes(code)
            self.libc.iconv(cd, None, None, None, None)
            inp = ctypes.c_char_p(src)
            il, ol = ctypes.c_size_t(len(src)), ctypes.c_size_t(64)
            op = ctypes.c_char_p(ctypes.addressof(out))
            r = self.libc.iconv(cd, ctypes.byref(inp), ctypes.byref(il), ctypes.byref(op), ctypes.byref(ol))
            n = 64 - ol.value
            if r == ctypes.c_size_t(-1).value or il.value or n != 4:
                result[code] = None
            else:
                result[code] = int.from_bytes(out.raw[:4], "little")
        self.libc.iconv_close(cd)
        return result


def uconv_table(page, all_codes):
    """One code a line, each followed by a newline (a byte no page's pair
    takes): the line gives the character, or none for a substitution."""
    data = b"".join(as_bytes(c) + b"\n" for c in all_codes if c != 0x0A)
    try:
        p = subprocess.run(["uconv", "-f", uconv_name(page), "-t", "UTF-32LE", "--from-callback", "substitute"],
                           input=data, capture_output=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if p.returncode != 0:
        return None
    units = [int.from_bytes(p.stdout[i:i + 4], "little") for i in range(0, len(p.stdout), 4)]
    lines, cur = [], []
    for u in units:
        if u == 0x0A:
            lines.append(cur)
            cur = []
        else:
            cur.append(u)
    listed = [c for c in all_codes if c != 0x0A]
    if len(lines) != len(listed):
        return None
    result = {0x0A: 0x0A}
    for code, chars in zip(listed, lines):
        ok = len(chars) == 1 and chars[0] != 0xFFFD and not (chars[0] == 0x1A and code != 0x1A)
        result[code] = chars[0] if ok else None
    return result


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    ic = Iconv()
    for page in SINGLE + DOUBLE:
        all_codes = codes(page)
        ref_i = ic.table(page, all_codes)
        ref_u = uconv_table(page, all_codes)
        fmt = lambda t, c: "?" if t is None else "-" if t[c] is None else "%X" % t[c]
        with open(os.path.join(folder, page + ".ref"), "w") as f:
            for c in all_codes:
                f.write("%X %s %s\n" % (c, fmt(ref_i, c), fmt(ref_u, c)))


if __name__ == "__main__":
    main()
