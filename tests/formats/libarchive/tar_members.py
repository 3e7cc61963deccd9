#!/usr/bin/env python3
"""Builds TAR archives whose member data is found by walking the headers: long
names of each kind, many small members, a member past 4 GiB into the file, a
sparse member beside a plain one, and a single member. Writes OUT; under
OUT.expected/, the content each member must come out with, by its name; and
OUT.offsets, "OFFSET NAME" a line: where each member's data starts.

usage: tar_members.py KIND OUT
"""

import io
import os
import random
import subprocess
import sys
import tarfile


def content(seed, size):
    return random.Random(seed).randbytes(size)


class Builder:
    def __init__(self, out):
        self.expected = out + ".expected"
        os.makedirs(self.expected, exist_ok=True)

    def expect(self, name, data):
        path = os.path.join(self.expected, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def add(self, tar, name, data, **fields):
        info = tarfile.TarInfo(name)
        info.size = len(data)
        info.mtime = 1_600_000_000
        for key, value in fields.items():
            setattr(info, key, value)
        tar.addfile(info, io.BytesIO(data))
        self.expect(name, data)


def pax_long_names(out, b):
    with tarfile.open(out, "w", format=tarfile.PAX_FORMAT) as tar:
        b.add(tar, "d/" + "p" * 180 + ".bin", content(1, 70_000))
        b.add(tar, "\u00fcn\u00ef c\u00f8d\u00e9.txt", content(2, 1500))
        b.add(tar, "one block.txt", content(3, 512))
        b.add(tar, "deep/" * 40 + "x", content(4, 3))
        # The size given again in the extension header, as writers do past 8 GiB.
        b.add(tar, "sized.bin", content(5, 4097), pax_headers={"size": "4097", "comment": "x" * 300})


def gnu_long_names(out, b):
    with tarfile.open(out, "w", format=tarfile.GNU_FORMAT) as tar:
        b.add(tar, "g" * 150 + ".bin", content(6, 100_001))
        info = tarfile.TarInfo("link")
        info.type = tarfile.SYMTYPE
        info.linkname = "t" * 200  # a 'K' header before the next member
        tar.addfile(info)
        b.add(tar, "after-link/" + "h" * 120, content(7, 20))
        b.add(tar, "short.txt", content(8, 7))


def ustar_prefix(out, b):
    with tarfile.open(out, "w", format=tarfile.USTAR_FORMAT) as tar:
        b.add(tar, "a" * 120 + "/" + "b" * 60 + ".txt", content(9, 9000))
        b.add(tar, "plain.txt", content(10, 10))


def many_small(out, b):
    with tarfile.open(out, "w", format=tarfile.GNU_FORMAT) as tar:
        for i in range(400):
            b.add(tar, f"d{i % 10}/f{i}.bin", content(100 + i, (i * 37) % 2500 + 1))


def far_member(out, b):
    # A member of 5 GiB that is a hole in the file, then the member to write.
    big = tarfile.TarInfo("zeros.bin")
    big.size = 5 << 30
    far = tarfile.TarInfo("far.txt")
    data = content(11, 3000)
    far.size = len(data)
    with open(out, "wb") as f:
        f.write(big.tobuf(format=tarfile.GNU_FORMAT))
        f.seek(512 + big.size)
        f.write(far.tobuf(format=tarfile.GNU_FORMAT))
        f.write(data + b"\0" * (-len(data) % 512) + b"\0" * 1024)
    b.expect("far.txt", data)


def sparse_and_plain(out, b):
    work = os.path.dirname(os.path.abspath(out))
    sparse = bytearray(3 << 20)
    sparse[1 << 20:(1 << 20) + 6] = b"middle"
    sparse[-3:] = b"end"
    with open(os.path.join(work, "sparse.bin"), "wb") as f:
        f.seek(1 << 20)
        f.write(b"middle")
        f.seek((3 << 20) - 3)
        f.write(b"end")
    plain = content(12, 50_000)
    with open(os.path.join(work, "plain.bin"), "wb") as f:
        f.write(plain)
    subprocess.run(["tar", "--format=pax", "--sparse-version=1.0", "-S", "-cf", out, "sparse.bin", "plain.bin"],
                   cwd=work, check=True)
    b.expect("sparse.bin", bytes(sparse))
    b.expect("plain.bin", plain)


def one_member(out, b):
    with tarfile.open(out, "w", format=tarfile.GNU_FORMAT) as tar:
        b.add(tar, "one.bin", content(13, 200_000))


KINDS = {"pax-long-names": pax_long_names, "gnu-long-names": gnu_long_names, "ustar-prefix": ustar_prefix,
         "many-small": many_small, "far-member": far_member, "sparse-and-plain": sparse_and_plain,
         "one-member": one_member}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in KINDS:
        sys.exit(__doc__)
    out = sys.argv[2]
    KINDS[sys.argv[1]](out, Builder(out))
    with tarfile.open(out) as tar, open(out + ".offsets", "w", encoding="utf-8") as offsets:
        for member in tar.getmembers():
            offsets.write(f"{member.offset_data} {member.name}\n")


if __name__ == "__main__":
    main()
