#!/usr/bin/env python3
"""Writes the packed data of every RAR 2.9 entry in the shared RAR samples into
a folder, as seeds for fuzz_unpack29: each seed is the fuzz target's four-byte
prefix (window exponent, unpacked size) followed by the entry's packed bytes.
Encrypted, split and stored entries are left out.

usage: make_unpack29_seeds.py RAR_SAMPLES_DIR OUT_DIR
"""

import os
import struct
import sys

MARKER = b"Rar!\x1a\x07\x00"
MAX_PACKED = 256 * 1024
MAX_UNPACKED = 0xFFFFF  # what the target's prefix can declare


def entries(data):
    start = data.find(MARKER)
    if start < 0:
        return
    at = start + len(MARKER)
    while at + 7 <= len(data):
        _, kind, flags, size = struct.unpack_from("<HBHH", data, at)
        if size < 7:
            return
        extra = 0
        if kind == 0x73 and flags & 0x80:
            return  # headers encrypted
        if kind == 0x74:
            if at + 32 > len(data):
                return
            packed, unpacked, _, _, _, version, method = struct.unpack_from("<IIBIIBB", data, at + 7)
            if flags & 0x100 and at + 40 <= len(data):
                high_packed, high_unpacked = struct.unpack_from("<II", data, at + 32)
                packed |= high_packed << 32
                unpacked |= high_unpacked << 32
            body = at + size
            usable = (version in (29, 36) and method != 0x30 and not flags & 0x07
                      and (flags & 0xE0) != 0xE0 and packed > 0)
            if usable:
                yield (flags >> 5) & 7, unpacked, data[body:body + min(packed, MAX_PACKED)]
            extra = packed
        elif flags & 0x8000 and at + 11 <= len(data):
            extra = struct.unpack_from("<I", data, at + 7)[0]
        if kind == 0x7B:
            return
        at += size + extra


def main(samples, out):
    os.makedirs(out, exist_ok=True)
    written = 0
    for root, _, names in sorted(os.walk(samples)):
        for name in sorted(names):
            if not name.lower().endswith((".rar", ".exe", ".sfx")):
                continue
            with open(os.path.join(root, name), "rb") as f:
                data = f.read()
            for number, (window, unpacked, packed) in enumerate(entries(data)):
                size = min(unpacked, MAX_UNPACKED)
                prefix = bytes([window, size & 0xFF, (size >> 8) & 0xFF, (size >> 16) & 0x0F])
                with open(os.path.join(out, "%s-%d" % (name, number)), "wb") as f:
                    f.write(prefix + packed)
                written += 1
    print("unpack29 seeds: %d" % written)


if __name__ == "__main__":
    main(*sys.argv[1:3])
