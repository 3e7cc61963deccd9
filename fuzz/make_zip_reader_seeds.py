#!/usr/bin/env python3
"""Writes small ZIP archives in every method and encryption our reader takes,
as seeds for fuzz_zip_reader, and the folder they were made from (for our own
writer's seeds, made at build time). Tools that are missing or refuse an
option are skipped. The password is the one the target opens with."""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

PASSWORD = "pw"


def write_tree(root):
    words = ["archive", "entry", "the", "of", "block", "header", "stream", "window", "a", "data"]
    rng = random.Random(5)
    text = " ".join(rng.choice(words) for _ in range(200)).encode() + b"\n"
    os.makedirs(os.path.join(root, "dir"), exist_ok=True)
    files = {"a.txt": text, "b.bin": bytes(rng.randrange(256) for _ in range(200)), "dir/c.txt": text[:90],
             "empty.txt": b""}
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    return ["a.txt", "b.bin", "dir", "dir/c.txt", "empty.txt"]


def run(command, cwd, stdout=subprocess.DEVNULL):
    if shutil.which(command[0]) is None:
        return False
    return subprocess.run(command, cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL).returncode == 0


def main(out, tree):
    os.makedirs(out, exist_ok=True)
    shutil.rmtree(tree, ignore_errors=True)
    names = write_tree(tree)
    files = [n for n in names if n != "dir"]

    with tempfile.TemporaryDirectory() as work:
        made = {}
        for level in ("-0", "-6"):
            made["zip%s.zip" % level] = ["zip", "-q", level, "-r", "{out}"] + names
            made["zip%s-pkware.zip" % level] = ["zip", "-q", level, "-P", PASSWORD, "-r", "{out}"] + names
        for method in ("Copy", "Deflate", "Deflate64", "BZip2", "LZMA", "XZ"):
            base = ["7zz", "a", "-bd", "-y", "-tzip", "-mm=" + method]
            made["7zz-%s.zip" % method] = base + ["{out}"] + files
            made["7zz-%s-aes256.zip" % method] = base + ["-mem=AES256", "-p" + PASSWORD, "{out}"] + files
            made["7zz-%s-zipcrypto.zip" % method] = base + ["-mem=ZipCrypto", "-p" + PASSWORD, "{out}"] + files
        made["7zz-Deflate-aes128.zip"] = ["7zz", "a", "-bd", "-y", "-tzip", "-mem=AES128", "-p" + PASSWORD,
                                          "{out}", "a.txt"]
        for name, command in made.items():
            target = os.path.join(work, name)
            if run([part.replace("{out}", target) for part in command], tree):
                shutil.copy(target, os.path.join(out, name))

        # Streamed into a pipe: sizes in data descriptors after the data.
        with open(os.path.join(out, "zip-streamed.zip"), "wb") as f:
            if not run(["zip", "-q", "-6", "-", "a.txt", "b.bin"], tree, stdout=f):
                f.close()
                os.remove(os.path.join(out, "zip-streamed.zip"))

    # LZMA with its end marker, and ZIP64 records, from python's writer.
    with zipfile.ZipFile(os.path.join(out, "python-lzma-zip64.zip"), "w") as z:
        for name in files:
            with open(os.path.join(tree, name), "rb") as f:
                data = f.read()
            with z.open(zipfile.ZipInfo(name), "w", force_zip64=True) as member:
                member.write(data)
        z.writestr(zipfile.ZipInfo("lzma.txt"), open(os.path.join(tree, "a.txt"), "rb").read(),
                   compress_type=zipfile.ZIP_LZMA)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
