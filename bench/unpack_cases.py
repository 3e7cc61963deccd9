"""The archives unpack_bench.py times, each with the peers it is compared to and its goals.

Every maker writes its archives into the work folder and returns Case objects.
A peer is a function (archive, output folder) -> argv. A goal is
(peer, operator, limit) on ours / peer; "ms/entry" and "flat" are the goals of
the small-entry and the memory cases.
"""
import glob
import json
import os
import random
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

from bench_common import fresh_dir


@dataclass
class Case:
    name: str
    archive: list          # the files handed to every tool; the first is the archive
    peers: dict
    goals: list = field(default_factory=list)
    entries: int = 1       # file entries, for the cost per entry
    runs: int = 0          # 0: as many as --runs
    min_runs: int = 0      # short cases: enough runs for the best to mean something
    many_files: bool = False  # outputs are kept until the case ends (see unpack_bench.run_case)


def bsdtar(t):
    return lambda a, out: [t["bsdtar"], "-xf", a, "-C", out]


def unzip(t):
    return lambda a, out: [t["unzip"], "-q", "-o", a, "-d", out]


def sevenzip(t, *extra):
    return lambda a, out: [t["7zz"], "x", "-y", "-bd", *extra, f"-o{out}", a]


def to_file(argv_of):
    """A peer that writes to standard output, sent into a file of the output folder."""
    return lambda a, out: ["sh", "-c", '"$@" > "$0"', os.path.join(out, "content")] + argv_of(a)


def concatenate(path, pattern, size):
    """Writes `size` bytes of the files matching `pattern`, in name order, cycling."""
    files = [f for f in sorted(glob.glob(pattern, recursive=True)) if os.path.isfile(f) and not os.path.islink(f)]
    if not files:
        sys.exit(f"no files match {pattern}")
    with open(path, "wb") as out:
        written = 0
        while written < size:
            for name in files:
                with open(name, "rb") as f:
                    chunk = f.read(size - written)
                out.write(chunk)
                written += len(chunk)
                if written >= size:
                    break


def make_mixed_file(path, size):
    """Text and random data in turns of 1 MiB: neither trivially compressible nor incompressible."""
    rnd = random.Random(7)
    words = [b"archive", b"folder", b"entry", b"stream", b"window", b"delta", b"\n", b"value", b"1234"]
    block = 1 << 20
    texts = [b" ".join(rnd.choice(words) for _ in range(block // 6))[:block] for _ in range(8)]
    with open(path, "wb") as out:
        for i in range(size // block):
            out.write(os.urandom(block) if i % 2 else texts[(i // 2) % len(texts)])
        out.write(os.urandom(size % block))


def mixed_file(work, mib):
    """The mixed file of `mib` MiB, made once per run of the benchmark."""
    path = os.path.join(work, "mixed", f"{mib}", "large.bin")
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        make_mixed_file(path, mib << 20)
    return path


def real_content(work, args):
    """Real text (headers) and real machine code (shared libraries) as found on this machine."""
    made = {}
    for name, pattern, mb in (("text", "/usr/include/**/*.h", args.text_mb),
                              ("libs", "/usr/lib/x86_64-linux-gnu/*.so*", args.binary_mb)):
        path = os.path.join(work, "content", name)
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            concatenate(path, pattern, mb * 1000 * 1000)
        made[name] = path
    return made


def zip_deflate_cases(work, args, t, content):
    cases = []
    for name in ("text", "libs"):
        archive = os.path.join(work, f"{name}.zip")
        subprocess.run([t["zip"], "-q", "-6", "-j", archive, content[name]], check=True)
        cases.append(Case(f"zip-{name}", [archive],
                          {"bsdtar": bsdtar(t), "7zz": sevenzip(t, "-mmt=1"), "unzip": unzip(t)},
                          [("bsdtar", "<=", 0.5), ("7zz", "<", 1.0)]))
    return cases


def gzip_cases(work, args, t, content):
    cases = []
    for name in ("text", "libs"):
        archive = os.path.join(work, f"{name}.gz")
        with open(archive, "wb") as out:
            subprocess.run([t["gzip"], "-6", "-n", "-c", content[name]], stdout=out, check=True)
        cases.append(Case(f"gz-{name}", [archive],
                          {"bsdcat": to_file(lambda a: [t["bsdcat"], a]), "7zz": sevenzip(t),
                           "gzip -d": to_file(lambda a: [t["gzip"], "-dc", a]),
                           "igzip -d": to_file(lambda a: [t["igzip"], "-dc", a])},
                          [("bsdcat", "<=", 0.5), ("7zz", "<", 1.0)]))
    return cases


def large_member_cases(work, args, t, chosen):
    """One large TAR member and one large stored ZIP entry of the same file."""
    src = os.path.dirname(mixed_file(work, args.size_mib))
    cases = []
    if "tar" in chosen:
        archive = os.path.join(work, "large.tar")
        subprocess.run([t["bsdtar"], "-cf", archive, "large.bin"], cwd=src, check=True)
        cases.append(Case("tar", [archive], {"7zz": sevenzip(t), "bsdtar": bsdtar(t)}, [("7zz", "<=", 0.9)]))
    if "zip-stored" in chosen:
        archive = os.path.join(work, "stored.zip")
        subprocess.run([t["zip"], "-q", "-0", archive, "large.bin"], cwd=src, check=True)
        cases.append(Case("zip-stored", [archive], {"7zz": sevenzip(t), "bsdtar": bsdtar(t), "unzip": unzip(t)},
                          [("7zz", "<=", 0.9)]))
    return cases


def small_case(work, args, t):
    src = fresh_dir(work, "small-src")
    for i in range(args.small):
        sub = os.path.join(src, f"d{i % 100:02d}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"f{i}.txt"), "w") as f:
            f.write(f"small file {i}\n" * (1 + i % 7))
    archive = os.path.join(work, "small.zip")
    subprocess.run([t["zip"], "-q", "-r", archive, "."], cwd=src, check=True)
    shutil.rmtree(src)
    return [Case(f"small {args.small}", [archive], {"bsdtar": bsdtar(t), "7zz": sevenzip(t), "unzip": unzip(t)},
                 [("ours", "ms/entry", 1.1)], entries=args.small, many_files=True)]


def rar_case(args, t):
    """The single shared RAR sample that unpacks to the most bytes (a volume set only when there is none):
    every peer is handed one file."""
    rar_dir = os.path.join(args.fixtures, "rar")
    best = None
    for path in sorted(glob.glob(os.path.join(rar_dir, "expected", "*.json"))):
        sample = json.load(open(path))
        if sample["expect"] != "extract" or sample["password"] is not None:
            continue
        size = sum(e["size"] or 0 for e in sample["entries"])
        key = (len(sample["files"]) == 1, size)
        if best is None or key > best[0]:
            best = (key, sample)
    if best is None:
        sys.exit(f"no RAR sample to unpack in {rar_dir}")
    sample = best[1]
    files = [os.path.join(rar_dir, f) for f in sample["files"]]
    entries = sum(1 for e in sample["entries"] if not e["is_dir"])
    # Debian's 7zz is built without RAR: only libarchive for reference.
    return [Case(f"rar {sample['id']}", files, {"bsdtar": bsdtar(t)}, [("baseline", "<=", 1.0)], entries=entries,
                 min_runs=15)]


def seven_zip_case(work, args, t, content):
    archive = os.path.join(work, "content.7z")
    subprocess.run([t["7zz"], "a", "-bd", "-mx=3", "-mmt=6", archive, content["text"], content["libs"]],
                   stdout=subprocess.DEVNULL, check=True)
    return [Case("7z", [archive], {"7zz": sevenzip(t), "bsdtar": bsdtar(t)}, [("baseline", "<=", 1.0)], entries=2)]


def memory_cases(work, args, t):
    """One Deflate entry at two sizes: our peak memory must not grow with the entry."""
    cases = []
    for i, mib in enumerate((args.mem_small_mib, args.size_mib)):
        archive = os.path.join(work, f"mem{mib}.zip")
        subprocess.run([t["zip"], "-q", "-1", archive, "large.bin"], cwd=os.path.dirname(mixed_file(work, mib)),
                       check=True)
        goals = [("ours", "flat", 1.1)] if i == 1 else []
        cases.append(Case(f"mem {mib} MiB", [archive], {}, goals, runs=1))
    return cases
