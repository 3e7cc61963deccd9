#!/usr/bin/env python3
"""Writes a ZIP whose entries share their compressed data, as zip bombs do.

usage: overlapping_zip.py KIND OUT
KIND: "shared"  - ten central entries all point at one local header and its data
      "partial" - the first entry's compressed size reaches into the second entry
"""
import struct
import sys
import zlib


def local(name, packed, size, crc, method):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x21, crc,
                       len(packed), size, len(name), 0) + name + packed


def central(name, offset, packed_size, size, crc, method):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0x21, crc,
                       packed_size, size, len(name), 0, 0, 0, 0, 0, offset) + name


def end(count, size, offset):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, offset, 0)


def main():
    kind, out = sys.argv[1:]
    if kind == "shared":
        data = b"A" * 1_000_000
        deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = deflate.compress(data) + deflate.flush()
        crc = zlib.crc32(data)
        body = local(b"f0.txt", packed, len(data), crc, 8)
        directory = b"".join(central(b"f%d.txt" % i, 0, len(packed), len(data), crc, 8) for i in range(10))
        count = 10
    else:
        a, b = b"x" * 1000, b"y" * 1000
        first = local(b"a.txt", a, len(a), zlib.crc32(a), 0)
        second = local(b"b.txt", b, len(b), zlib.crc32(b), 0)
        body = first + second
        directory = (central(b"a.txt", 0, len(a) + 100, len(a), zlib.crc32(a), 0)
                     + central(b"b.txt", len(first), len(b), len(b), zlib.crc32(b), 0))
        count = 2
    with open(out, "wb") as f:
        f.write(body + directory + end(count, len(directory), len(body)))


if __name__ == "__main__":
    main()
