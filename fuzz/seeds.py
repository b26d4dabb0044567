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
                b"%K%k%C%F%N%D%l%b%t%X\0" + b"y" * 40, b"%",
                b"%2$s hat %1$i%3$J %1$s%30$p\0ab", b"%1$s %i %1$i %2$K%12$s\0xy"]
    if name == "header_fuzz":
        return [b"\x00" + b"20001:Done\t%BBackup of %s done in %i s\n20002\t%2$s hat %1$J\n",
                b"\x01" + b"20001:Done\t%BBackup of %s done in %i s\n20002\t%p %c %n %k\n",
                b"\x00" + b"7:x\tnote %s<a*/b> \\ \"q\" ??/\n8\t%1$s %i\n"]
    if name == "positions_fuzz":
        return [b"Datei %1$s<Name%2$s%3$s", b"%1$s<siehe %2$i> %2$s", b"%2$s<n>%1$J<m> %1$J%%<%3$s>",
                b"%s<%s\n%s>%i%W9<x>%p%k", b"%1$s<%2$s\n>%2$p"]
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
        return convmaps()
    if name == "convert_fuzz":
        return convert_sources()
    if name == "compiler_fuzz":
        return [b"# c\ncodepage\tISO8859-1\n1\tHello %s\n2\t" + b"x" * 200 + b"\n", b"1\ta\n1\tb\n", b"x\ty\n"]
    if name in ("journal_fuzz", "rfc5424_fuzz", "local_fuzz", "json_fuzz"):
        head = struct.pack("<IIII", 0x00100001, 7, 3, 1700000000 // 1000 * 16)
        long_tag = b"A" * 50 + b"_KAVEX"
        return [head + b"APP_KAVEX\0host\0" + b"0.1\0disk full\0 \0",
                head + long_tag + b"\0h\0v\"]\\\0two\nlines\0caf\xe9 \xc3\xa9\0",
                struct.pack("<IIII", 0x0004F002, 1, 1, 0x31) + b"A B\0\0\0" + b"x" * 600]
    if name == "locale_fuzz":
        return [b"de:fr_FR\0\0de_AT.UTF-8\0ja_JP.eucJP\0C\0\0", b"\0en_US.UTF-32\0\0\0_\0UTF-16LE",
                b"\0\0\0ru_RU.KOI8-R@x\0-\0koi8r"]
    if name == "translation_fuzz":
        return [b"7\t%s<disk> is %i%% full\n8\tplain\n\0codepage\tISO8859-1\n7\t%s ist %i%% voll\n",
                b"7\tzu %i: %s\n\0" + b"7\t%s %i\n", b"x\ty\n\0" + b"1\ta\n"]
    if name == "catalog_target_fuzz":
        c = catalog({1: b"%BHello %s \xe7\x8c\xa5", 2: b"\x82\xa0%s", 5: b"x" * 80})
        # A chain to itself in EUC-JP that once converted to its six digits alone and looped.
        loop = bytes.fromhex("0302000000010000000000630100561f6d1ccee000000000000000000000000000000000000000000000000000000000000a0000000026000000fffffffffffff7ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff868686868686868686868686868686865f6b7e45ff7f00000036643300000049534f383835392d31000000000000000000000000004200000036320000004953b7c7c7cac6d2ceff00230000000000000000000000000000000000000000000000000000000000ffbfff00000000ffbfffffffff00230000000000000000000000ffafff00000000ffbfffffffffffffffffffffff0007ffffffffffffffffffffffff04ffffffff7575757575757575757575757575757575757575757575757575750000000000000000000000000000000000000000000000000000008686ffbfff00000000ffbfffffffff002386868686868686868686868686868686868686868686868686868686868686868686868686868686868686868686868686868686860000000000000000000000ffafff00000000ffbfffffffffffffffffffffff0007ffffffffffffffffffffffff04ffffffff75868686868686868675757575757575")
        return [loop, b"\x60" + struct.pack("<ii", 1, 2) + c, b"\x02" + struct.pack("<ii", 2, 5) + c,
                b"\x71" + struct.pack("<ii", 1, 1) + c, b"\x23" + struct.pack("<ii", 2, 1) + c]
    if name == "regstore_fuzz":
        key = (b"; kvxlog registry key\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog"
               b"\\Application\\APP_KAVEX]\n;class=\"\"\n\"EventMessageFile\"=\"x\"\n")
        return [b"APP_KAVEX\0EventMessageFile\0" + key, b"APP_KAVEX\0\0" + key[:40],
                b"x" * 250 + b"\0TypesSupported\0" + b"\"TYPESSUPPORTED\"=dword:7\n\n\n"]
    if name == "events_fuzz":
        return [b"<11>APP_KAVEX[42]: event 3: disk full\n<12>x\n",
                b"<11>1 2026-01-01T00:00:00.000001Z host APP_KAVEX 42 7 [origin software=\"kvxlog\" "
                b"swVersion=\"1\\\"]\"][meta sequenceId=\"3\"] \xef\xbb\xbfdisk\n",
                b"<9>1 - - - - - -\nno pri\x1b[31m\n\0nul"]
    return [b""]


# --- conversion maps (the layout the engine reads: header, 64-byte index
# entries, records after the index) ---

def _map(entries, tail=b""):
    """entries: (from, to, kind byte, type, avail, record bytes)."""
    head = b"4242" + b"16" + b"05" + b"%03d" % len(entries) + b" " * 5
    at = 16 + 64 * len(entries)
    index, records = b"", b""
    for frm, to, kind, typ, avail, rec in entries:
        off = at + len(records) if rec else 0
        e = bytearray(64)
        e[0:len(frm)] = frm
        e[20:20 + len(to)] = to
        e[40:47] = b"%07d" % off
        e[47] = ord("0") + avail
        e[48] = kind
        e[49] = ord("0") + typ
        index += bytes(e)
        records += rec
    return head + index + records + tail


def _pair_record(kind, data):
    r = bytearray(528)
    r[0:4] = b"%4d" % len(data)
    r[4:4 + len(data)] = data
    r[516:518] = struct.pack(">H", kind)
    return bytes(r)


def _attr_record(lengths):
    r = bytearray(1552)
    r[0:4] = b" 256"
    r[516:516 + 256] = bytes(lengths)
    return bytes(r)


def _db_map():
    """A tiny double-byte code page "DB": leads 0x81-0x82, trails 0x40-0x7E and
    0x80-0xFC; 0x8140 U+4E00, 0x8141 U+4E01, 0x8240 U+3042."""
    n_entries = 6
    i2u = [0xFFFF] * 200
    i2u[1], i2u[2], i2u[189] = 0x4E00, 0x4E01, 0x3042
    data = [0xFFFF, 0x7FFF, 0xFFFF, 189, 0x7FFF, 0xFFFF, 0xFFFF, 0xBE, 1, 1, 2, 0x7FFF, 0xFFFF]
    pages = [0] * 0x1E
    pages[0], pages[0x1D] = 3, 6
    records_len = 528 + 1552
    tail_at = 16 + 64 * n_entries + records_len
    arrays = b""
    pos = []
    for arr in (i2u, pages, data):
        pos.append(tail_at + len(arrays))
        arrays += b"%6d" % len(arr) + b"".join(struct.pack("<H", v) for v in arr)
    t = bytearray(160)
    struct.pack_into("<III", t, 28, pos[0], pos[1], pos[2])
    struct.pack_into("<HHHHHHH", t, 104, 0xFFFF, 0, 0xFFFE, 0, len(i2u), 0x3042, 0x4E01)
    t[118], t[120] = 8, 0
    struct.pack_into("<H", t, 122, 0x817F)
    t[124:134] = bytes([0x81, 0x82, 0xFF, 0x00, 0x40, 0x7E, 0x80, 0xFC, 0xFF, 0x00])
    struct.pack_into("<HH", t, 134, len(pages), len(data))
    struct.pack_into("<HH", t, 140, 0xFF, 0)
    t[146], t[147] = 1, 188
    rng = bytearray(_pair_record(17, b""))
    rng[8:8 + 160] = t
    lengths = [0] * 256
    lengths[0x81] = lengths[0x82] = 1
    return _map([(b"DB", b"UTF-8", 17, 1, 1, bytes(rng)), (b"UTF-8", b"DB", 18, 1, 1, b""),
                 (b"DB", b"UTF-16", 29, 1, 1, b""), (b"UTF-16", b"DB", 30, 1, 1, b""),
                 (b"DB", b"", 2, 2, 1, _attr_record(lengths)), (b"UTF-16", b"UTF-8", 21, 1, 1, b"")],
                arrays)


def convmaps():
    latin = bytearray(b"".join(struct.pack("<H", b) for b in range(256)))
    struct.pack_into("<H", latin, 2 * 0xA4, 0x20AC)
    upper = bytes(b - 32 if 97 <= b <= 122 else b for b in range(256))
    sbcs = _map([(b"UTF-16", b"UTF-8", 21, 1, 1, b""), (b"UTF-8", b"UTF-16", 22, 1, 1, b""),
                 (b"UTF-8", b"UTF-16BE", 0x91, 1, 1, _pair_record(0x91, b"")),
                 (b"ISO8859-1", b"UTF-8", 19, 1, 1, _pair_record(19, bytes(latin))),
                 (b"UTF-8", b"ISO8859-1", 20, 1, 1, b""),
                 (b"ISO8859-1", b"IBM850", 1, 1, 0, _pair_record(1, upper)),
                 (b"SHIFT-JIS", b"EUCJIS", 3, 1, 1, b""), (b"X", b"Y", 63, 1, 1, _pair_record(0xB0, b"abc"))])
    return [sbcs, _db_map(), sbcs[:200], b"4242" + b"16" + b"05" + b"000" + b" " * 5, b"4242"]


def convert_sources():
    # first byte: the pair (see kPairs in convert_fuzz.cpp)
    utf8 = "Grüße € 日本語 😀 a\0b".encode()
    return [b"\x00Hello caf\xe9", b"\x01" + utf8, b"\x0a\x82\xa0\x82\xa2\x88\x9f a\x81",
            b"\x0b" + utf8 + b"\xed\xa0\x80\xc3", b"\x1a" + "Grüße".encode("utf-16-le") + b"\x00\xd8",
            b"\x1b" + utf8, b"\x12\xa1\xb0\x80\x41\x00", b"\x18\x88\x9f\xb1\x81\x20", b"\x26" + utf8]


def main():
    name, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for i, data in enumerate(seeds(name)):
        with open(os.path.join(folder, "seed%d" % i), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
