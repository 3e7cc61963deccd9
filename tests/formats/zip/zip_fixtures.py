#!/usr/bin/env python3
"""Builds the ZIP archives our reader's tests need: Zip64 records on small
data, data descriptors, Unicode Path extras, prepended stubs, and damage to
the directory or the recorded sizes and CRCs.

usage: zip_fixtures.py KIND OUT
"""

import io
import struct
import sys
import zipfile
import zlib

WHEN = (2020, 1, 1, 0, 0, 0)
TEXT = b"a line of text that deflates well, " * 40 + b"\n"


def info(name, method=zipfile.ZIP_DEFLATED):
    entry = zipfile.ZipInfo(name, WHEN)
    entry.compress_type = method
    return entry


def plain(out):
    # Three entries, one stored, in a folder; the base of the damage below.
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info("a.txt"), TEXT)
        z.writestr(info("dir/", zipfile.ZIP_STORED), b"")
        z.writestr(info("dir/b.bin", zipfile.ZIP_STORED), bytes(range(256)) * 3)
        z.writestr(info("c.txt"), b"last\n" * 100)


def zip64(out):
    # Lowered limits make zipfile write Zip64 extras, the Zip64 end record and
    # its locator for a few hundred bytes.
    limit, count = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 16, 2
    try:
        with zipfile.ZipFile(out, "w") as z:
            z.writestr(info("a.txt"), TEXT)
            z.writestr(info("dir/b.bin", zipfile.ZIP_STORED), bytes(range(256)) * 3)
            z.writestr(info("c.txt"), b"last\n" * 100)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = limit, count
    data = open(out, "rb").read()
    assert b"PK\x06\x06" in data and b"PK\x06\x07" in data


def many(out):
    # More entries than the classic end record can count.
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        for i in range(70000):
            z.writestr(info("f%05d" % i, zipfile.ZIP_STORED), b"%d\n" % i)


class Unseekable(io.RawIOBase):
    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, data):
        return self.target.write(data)


def descriptors(out):
    # Written to a pipe-like stream: sizes and CRCs follow the data.
    with open(out, "wb") as f:
        with zipfile.ZipFile(Unseekable(f), "w") as z:
            with z.open(info("a.txt"), "w") as w:
                w.write(TEXT)
            with z.open(info("dir/b.bin", zipfile.ZIP_STORED), "w") as w:
                w.write(bytes(range(256)) * 3)
            with z.open(info("c.txt"), "w") as w:
                w.write(b"last\n" * 100)
    data = open(out, "rb").read()
    assert struct.unpack_from("<H", data, 6)[0] & 0x08


def crc32(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def unicode_path(out, right_crc=True):
    # A CP437 name (0x81 is u-umlaut there) with the UTF-8 name in an Info-ZIP
    # Unicode Path extra, in both headers, as Info-ZIP zip writes it.
    raw = b"gr\x81n.txt"
    real = "grün-unicode.txt".encode()
    crc = crc32(raw) if right_crc else crc32(raw) ^ 1
    extra = struct.pack("<HHBI", 0x7075, 5 + len(real), 1, crc) + real
    with zipfile.ZipFile(out, "w") as z:
        entry = info("gr_n.txt")
        entry.extra = extra
        z.writestr(entry, TEXT)
    data = bytearray(open(out, "rb").read())
    for signature, name_at in ((b"PK\x03\x04", 30), (b"PK\x01\x02", 46)):
        at = data.find(signature) + name_at
        data[at:at + len(raw)] = raw
        struct.pack_into("<H", data, data.find(signature) + (6 if name_at == 30 else 8), 0)
    open(out, "wb").write(bytes(data))


def prepended(out, adjusted):
    # A stub before the archive, as a self-extractor has; `adjusted` moves the
    # recorded offsets with it, as zip -A does.
    plain(out)
    data = bytearray(open(out, "rb").read())
    stub = b"#!/bin/sh\necho stub\nexit 0\n" + bytes(500)
    if adjusted:
        data = patch_offsets(data, len(stub))
    open(out, "wb").write(stub + bytes(data))


def patch_offsets(data, by):
    central = data.find(b"PK\x01\x02")
    at = central
    while at >= 0:
        struct.pack_into("<I", data, at + 42, struct.unpack_from("<I", data, at + 42)[0] + by)
        at = data.find(b"PK\x01\x02", at + 4)
    end = data.rfind(b"PK\x05\x06")
    struct.pack_into("<I", data, end + 16, struct.unpack_from("<I", data, end + 16)[0] + by)
    return data


def longer_compressed(out):
    # The first entry records a compressed size two bytes longer than its
    # Deflate stream; the two bytes are there, and everything after them moved.
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info("first.txt"), TEXT)
        z.writestr(info("after.txt"), b"after\n" * 5)
    data = bytearray(open(out, "rb").read())
    name_len, extra_len = struct.unpack_from("<HH", data, 26)
    size = struct.unpack_from("<I", data, 18)[0]
    at = 30 + name_len + extra_len + size
    data[at:at] = b"\x03\x00"
    struct.pack_into("<I", data, 18, size + 2)
    first = data.find(b"PK\x01\x02")
    struct.pack_into("<I", data, first + 20, size + 2)
    second = data.find(b"PK\x01\x02", first + 4)
    struct.pack_into("<I", data, second + 42, struct.unpack_from("<I", data, second + 42)[0] + 2)
    end = data.rfind(b"PK\x05\x06")
    struct.pack_into("<I", data, end + 16, struct.unpack_from("<I", data, end + 16)[0] + 2)
    open(out, "wb").write(bytes(data))


def central_field(out, entry, offset, fmt, change):
    # One field of the `entry`-th central record, and of its local header
    # where it has the same field.
    plain(out)
    data = bytearray(open(out, "rb").read())
    at = data.find(b"PK\x01\x02")
    for _ in range(entry):
        at = data.find(b"PK\x01\x02", at + 4)
    value = struct.unpack_from(fmt, data, at + offset)[0]
    struct.pack_into(fmt, data, at + offset, change(value))
    local = struct.unpack_from("<I", data, at + 42)[0]
    if offset in (16, 20, 24):
        struct.pack_into(fmt, data, local + offset - 2, change(value))
    open(out, "wb").write(bytes(data))


def end_field(out, offset, fmt, change):
    plain(out)
    data = bytearray(open(out, "rb").read())
    end = data.rfind(b"PK\x05\x06")
    struct.pack_into(fmt, data, end + offset, change(struct.unpack_from(fmt, data, end + offset)[0]))
    open(out, "wb").write(bytes(data))


def cut_central(out):
    # The second central record taken out; the end record still counts it.
    plain(out)
    data = bytearray(open(out, "rb").read())
    first = data.find(b"PK\x01\x02")
    second = data.find(b"PK\x01\x02", first + 4)
    third = data.find(b"PK\x01\x02", second + 4)
    del data[second:third]
    open(out, "wb").write(bytes(data))


def local_signature(out):
    plain(out)
    data = bytearray(open(out, "rb").read())
    second = data.find(b"PK\x03\x04", 4)
    data[second + 2] = 0x09
    open(out, "wb").write(bytes(data))


def hosts(out):
    # Folders and files as DOS and Unix hosts mark them, with and without the
    # trailing slash.
    with zipfile.ZipFile(out, "w") as z:
        for name, system, attributes, data in (("dos-folder", 0, 0x10, b""), ("dos-file", 0, 0x20, b"dos\n"),
                                               ("unix-folder", 3, 0o040755 << 16, b""),
                                               ("unix-file", 3, 0o100644 << 16, b"unix\n"),
                                               ("slash-file/", 3, 0o100644 << 16, b""),
                                               ("other-host", 11, 0x10, b"ntfs\n")):
            entry = info(name, zipfile.ZIP_STORED)
            entry.create_system = system
            entry.external_attr = attributes
            z.writestr(entry, data)


def backslashes(out):
    # Windows zippers' folder separators, and a backslash beside a slash.
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info("folder\\file.txt"), b"in a folder\n")
        z.writestr(info("folder\\"), b"")
        z.writestr(info("mixed/a\\b.txt"), b"mixed\n")


def comment(out):
    # An archive comment holding what looks like an end record of its own.
    plain(out)
    with zipfile.ZipFile(out, "a") as z:
        z.comment = b"comment PK\x05\x06" + bytes(18) + b" after"


def fifo(out):
    # What Info-ZIP records for data read from a pipe.
    with zipfile.ZipFile(out, "w") as z:
        entry = info("pipe", zipfile.ZIP_STORED)
        entry.create_system = 3
        entry.external_attr = 0o010644 << 16
        z.writestr(entry, b"")
        z.writestr(info("a.txt"), TEXT)


def main():
    kind, out = sys.argv[1:3]
    builders = {
        "plain": plain,
        "zip64": zip64,
        "many": many,
        "descriptors": descriptors,
        "unicode-path": unicode_path,
        "unicode-path-wrong-crc": lambda out: unicode_path(out, right_crc=False),
        "prepended": lambda out: prepended(out, adjusted=False),
        "prepended-adjusted": lambda out: prepended(out, adjusted=True),
        "longer-compressed": longer_compressed,
        "hosts": hosts,
        "fifo": fifo,
        "backslashes": backslashes,
        "comment": comment,
        # Damage: the end record's count, size and offset.
        "count-high": lambda out: end_count(out, 1),
        "count-low": lambda out: end_count(out, -1),
        "offset-outside": lambda out: end_field(out, 16, "<I", lambda v: v + 100000),
        "offset-low": lambda out: end_field(out, 16, "<I", lambda v: v - 1),
        "size-high": lambda out: end_field(out, 12, "<I", lambda v: v + 100000),
        "cut-central": cut_central,
        "local-signature": local_signature,
        # Damage: what the directory records of an entry's data.
        "crc-wrong": lambda out: central_field(out, 0, 16, "<I", lambda v: v ^ 0x10),
        "stored-crc-wrong": lambda out: central_field(out, 2, 16, "<I", lambda v: v ^ 0x10),
        "size-high-entry": lambda out: central_field(out, 0, 24, "<I", lambda v: v + 1),
        "size-low-entry": lambda out: central_field(out, 0, 24, "<I", lambda v: v - 1),
        "compressed-short": lambda out: central_field(out, 0, 20, "<I", lambda v: v - 10),
        "local-offset-outside": lambda out: central_field(out, 3, 42, "<I", lambda v: v + 100000),
    }
    builders[kind](out)


def end_count(out, by):
    plain(out)
    data = bytearray(open(out, "rb").read())
    end = data.rfind(b"PK\x05\x06")
    count = struct.unpack_from("<H", data, end + 8)[0] + by
    struct.pack_into("<HH", data, end + 8, count, count)
    open(out, "wb").write(bytes(data))


if __name__ == "__main__":
    main()
