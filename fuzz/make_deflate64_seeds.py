#!/usr/bin/env python3
"""Writes a few small Deflate64 streams made by 7zz into a folder, as seeds for
fuzz_deflate64: each seed is the fuzz target's one-byte prefix followed by the
raw stream of the archive's only entry. Without 7zz it writes nothing.

usage: make_deflate64_seeds.py OUT_DIR
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile


def contents():
    rng = random.Random(64)
    words = b"archive the of folder compress and file entry name stream block window".split()
    text = b" ".join(rng.choice(words) for _ in range(800))
    piece = rng.randbytes(300)
    far_text = b" ".join(rng.choice(words) for _ in range(7000))
    yield "text", text
    yield "runs", b"z" * 70000 + b"ab" * 3000
    yield "stored-and-text", rng.randbytes(3000) + text
    yield "far-repeats", piece + far_text[:40000] + piece + far_text[:12000] + piece


def raw_stream(zip_bytes):
    name_length, extra_length = struct.unpack_from("<HH", zip_bytes, 26)
    method, = struct.unpack_from("<H", zip_bytes, 8)
    packed, = struct.unpack_from("<I", zip_bytes, 18)
    if method != 9:
        return None
    start = 30 + name_length + extra_length
    return zip_bytes[start:start + packed]


def main(out):
    os.makedirs(out, exist_ok=True)
    if shutil.which("7zz") is None:
        print("deflate64 seeds: no 7zz")
        return
    written = 0
    with tempfile.TemporaryDirectory() as work:
        for name, data in contents():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
            for level in (1, 9):
                archive = os.path.join(work, "%s-%d.zip" % (name, level))
                subprocess.run(["7zz", "a", "-bd", "-tzip", "-mm=Deflate64", "-mx=%d" % level, archive, name],
                               cwd=work, check=True, stdout=subprocess.DEVNULL)
                with open(archive, "rb") as f:
                    stream = raw_stream(f.read())
                if stream is None:
                    continue
                with open(os.path.join(out, "%s-%d" % (name, level)), "wb") as f:
                    f.write(bytes([level * 37 % 256]) + stream)
                written += 1
    print("deflate64 seeds: %d" % written)


if __name__ == "__main__":
    main(sys.argv[1])
