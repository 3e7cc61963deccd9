#!/usr/bin/env python3
"""Writes small BZip2, LZMA, XZ and Zstandard streams into a folder, as seeds
for fuzz_zip_library_decoders: each seed is the target's method byte, the
recorded size (three bytes, little-endian) and the stream. Zstandard seeds
need the zstd tool and are left out without it.

usage: make_zip_library_decoder_seeds.py OUT_DIR
"""

import bz2
import lzma
import os
import random
import shutil
import subprocess
import sys


def contents():
    rng = random.Random(93)
    words = b"archive the of folder compress and file entry name stream block window".split()
    yield "text", b" ".join(rng.choice(words) for _ in range(900))
    yield "runs", b"z" * 20000 + b"ab" * 2000
    yield "random", rng.randbytes(2000)
    yield "empty", b""


def lzma_entry(data):
    # The ZIP LZMA header: encoder version, properties size, properties
    # (lc 3, lp 0, pb 2 in one byte; the dictionary size). The raw LZMA1
    # encoder here always ends with the end marker, which the decoder also
    # accepts right at the recorded size when the flag does not announce it.
    dict_size = 1 << 16
    filters = [{"id": lzma.FILTER_LZMA1, "lc": 3, "lp": 0, "pb": 2, "dict_size": dict_size}]
    props = bytes([(2 * 5 + 0) * 9 + 3]) + dict_size.to_bytes(4, "little")
    return bytes([0x10, 0x02, 5, 0]) + props + lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    have_zstd = shutil.which("zstd") is not None
    for name, data in contents():
        size = len(data).to_bytes(3, "little")
        streams = {0: bz2.compress(data), 1: lzma_entry(data), 2: lzma_entry(data),
                   3: lzma.compress(data, format=lzma.FORMAT_XZ)}
        if have_zstd:
            streams[4] = subprocess.run(["zstd", "-q", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout
        for choice, stream in streams.items():
            with open(os.path.join(out, f"{choice}-{name}"), "wb") as seed:
                seed.write(bytes([choice]) + size + stream)


if __name__ == "__main__":
    main()
