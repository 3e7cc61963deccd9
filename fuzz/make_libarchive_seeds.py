#!/usr/bin/env python3
"""Writes a few small archives of every libarchive format into a folder, as
seeds for fuzz_libarchive_open. Tools that are missing are skipped."""

import gzip
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile


def main(out):
    os.makedirs(out, exist_ok=True)
    text = b"seed content, a little repeated. " * 8

    with zipfile.ZipFile(os.path.join(out, "stored-and-deflated.zip"), "w") as z:
        z.writestr("dir/", b"")
        z.writestr(zipfile.ZipInfo("stored.txt"), text)
        z.writestr(zipfile.ZipInfo("deflated.txt"), text, compress_type=zipfile.ZIP_DEFLATED)

    tar_bytes = io.BytesIO()
    with tarfile.open(fileobj=tar_bytes, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, kind, link in (("dir", tarfile.DIRTYPE, ""), ("a.txt", tarfile.REGTYPE, ""),
                                 ("sym", tarfile.SYMTYPE, "a.txt"), ("hard", tarfile.LNKTYPE, "a.txt"),
                                 ("fifo", tarfile.FIFOTYPE, "")):
            info = tarfile.TarInfo(name)
            info.type = kind
            info.linkname = link
            payload = text if kind == tarfile.REGTYPE else b""
            info.size = len(payload)
            tar.addfile(info, io.BytesIO(payload))
    with open(os.path.join(out, "kinds.tar"), "wb") as f:
        f.write(tar_bytes.getvalue())
    with open(os.path.join(out, "kinds.tar.gz"), "wb") as f:
        f.write(gzip.compress(tar_bytes.getvalue(), mtime=0))
    with open(os.path.join(out, "text.gz"), "wb") as f:
        f.write(gzip.compress(text, mtime=0))

    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "a.txt"), "wb") as f:
            f.write(text)
        with open(os.path.join(work, "b.txt"), "wb") as f:
            f.write(text[::-1])
        made = [
            (["7zz", "a", "-bd", "-y", "plain.7z", "a.txt", "b.txt"], "plain.7z"),
            (["7zz", "a", "-bd", "-y", "-ppw", "encrypted.7z", "a.txt"], "encrypted.7z"),
            (["7zz", "a", "-bd", "-y", "-tzip", "-mem=AES256", "-ppw", "aes.zip", "a.txt"], "aes.zip"),
            (["zip", "-q", "-e", "-P", "pw", "pkware.zip", "a.txt"], "pkware.zip"),
            (["tar", "--sparse", "--format=pax", "-cf", "pax.tar", "a.txt"], "pax.tar"),
        ]
        for command, name in made:
            if shutil.which(command[0]) is None:
                continue
            if subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                shutil.copy(os.path.join(work, name), os.path.join(out, name))


if __name__ == "__main__":
    main(sys.argv[1])
