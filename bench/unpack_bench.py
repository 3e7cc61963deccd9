#!/usr/bin/env python3
"""Times the engine's unpacking against bsdtar, unzip and 7zz on the same archives.

usage: unpack_bench.py ENGINE_RUN [--size-mib N] [--small N] [--runs N] [--cases LIST]
                       [--baseline ENGINE_RUN]

Cases: one large entry (ZIP with Deflate, and plain TAR), many small entries
(ZIP), and one GZip member (gzip -6) of text and one of shared libraries.
Prints, in one table, each tool's best and median time, the best run's peak
memory and ours / theirs (best against best). bsdtar takes no bare GZip file,
so bsdcat (the same libarchive gzip filter) stands for libarchive there;
gzip -d and igzip -d are references.
The engine waits one millisecond per file entry by design, so the small-entry
case also prints milliseconds per entry.
"""
import argparse
import glob
import os
import random
import shutil
import statistics
import subprocess
import sys

from bench_common import find_tool, runs_interleaved, fresh_dir, workdir


def make_large_file(path, size):
    # Half text, half random data in 1 MiB blocks: neither trivially compressible nor incompressible.
    rnd = random.Random(7)
    words = [b"archive", b"folder", b"entry", b"stream", b"window", b"delta", b"\n", b"value", b"1234"]
    block = 1 << 20
    with open(path, "wb") as out:
        written = 0
        i = 0
        while written < size:
            if i % 2:
                chunk = os.urandom(block)
            else:
                chunk = b" ".join(rnd.choice(words) for _ in range(block // 6))[:block]
            out.write(chunk)
            written += len(chunk)
            i += 1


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("--size-mib", type=int, default=1024)
    ap.add_argument("--small", type=int, default=20000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--text-mb", type=int, default=240)
    ap.add_argument("--binary-mb", type=int, default=300)
    ap.add_argument("--baseline", help="another engine-run (an earlier build) to time beside ours")
    ap.add_argument("--cases", default="zip,tar,small,gzip", help="comma-separated: zip, tar, small, gzip")
    args = ap.parse_args()
    chosen = set(args.cases.split(","))

    engine = os.path.abspath(args.engine)
    tools = {t: find_tool(t) for t in ("bsdtar", "bsdcat", "unzip", "7zz", "zip", "gzip", "igzip")}
    work = workdir()
    try:
        out = os.path.join(work, "out")
        cases = []
        if chosen & {"zip", "tar"}:
            make_large_cases(work, args, tools, out, chosen, cases)
        if "small" in chosen:
            make_small_case(work, args, tools, out, cases)
        if "gzip" in chosen:
            make_gzip_cases(work, args, tools, out, cases)
        baseline = os.path.abspath(args.baseline) if args.baseline else None
        run_cases(engine, baseline, work, out, args, cases)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def make_large_cases(work, args, tools, out, chosen, cases):
    src = fresh_dir(work, "src")
    make_large_file(os.path.join(src, "large.bin"), args.size_mib << 20)
    if "zip" in chosen:
        subprocess.run([tools["zip"], "-q", "-6", os.path.join(work, "large.zip"), "large.bin"], cwd=src, check=True)
        cases.append(("large.zip", {"bsdtar": lambda a: [tools["bsdtar"], "-xf", a, "-C", out],
                                    "unzip": lambda a: [tools["unzip"], "-q", "-o", a, "-d", out],
                                    "7zz": lambda a: [tools["7zz"], "x", "-y", "-bd", "-mmt=1", f"-o{out}", a]}))
    if "tar" in chosen:
        subprocess.run([tools["bsdtar"], "-cf", os.path.join(work, "large.tar"), "large.bin"], cwd=src, check=True)
        cases.append(("large.tar", {"bsdtar": lambda a: [tools["bsdtar"], "-xf", a, "-C", out],
                                    "7zz": lambda a: [tools["7zz"], "x", "-y", "-bd", f"-o{out}", a]}))
    shutil.rmtree(src)


def make_small_case(work, args, tools, out, cases):
    small = fresh_dir(work, "small-src")
    for i in range(args.small):
        sub = os.path.join(small, f"d{i % 100:02d}")
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"f{i}.txt"), "w") as f:
            f.write(f"small file {i}\n" * (1 + i % 7))
    subprocess.run([tools["zip"], "-q", "-r", os.path.join(work, "small.zip"), "."], cwd=small, check=True)
    cases.append(("small.zip", {"bsdtar": lambda a: [tools["bsdtar"], "-xf", a, "-C", out],
                                "unzip": lambda a: [tools["unzip"], "-q", "-o", a, "-d", out],
                                "7zz": lambda a: [tools["7zz"], "x", "-y", "-bd", f"-o{out}", a]}))


def make_gzip_cases(work, args, tools, out, cases):
    # Real text (headers) and real machine code (shared libraries), as found on the machine.
    sources = [("text.gz", "/usr/include/**/*.h", args.text_mb), ("libs.gz", "/usr/lib/x86_64-linux-gnu/*.so*", args.binary_mb)]
    to_file = lambda argv: ["sh", "-c", '"$@" > "$0"', os.path.join(out, "content")] + argv
    for name, pattern, mb in sources:
        plain = os.path.join(work, name[:-3])
        concatenate(plain, pattern, mb * 1000 * 1000)
        subprocess.run([tools["gzip"], "-6", "-n", plain], check=True)
        cases.append((name, {"bsdcat": lambda a: to_file([tools["bsdcat"], a]),
                             "7zz": lambda a: [tools["7zz"], "x", "-y", "-bd", f"-o{out}", a],
                             "gzip -d": lambda a: to_file([tools["gzip"], "-dc", a]),
                             "igzip -d": lambda a: to_file([tools["igzip"], "-dc", a])}))


def run_cases(engine, baseline, work, out, args, cases):
    prepare = lambda: fresh_dir(work, "out")
    print(f"best and median of {args.runs} interleaved runs")
    print(f"{'archive':<11} {'tool':<9} {'best s':>7} {'median s':>9} {'peak MiB':>9} {'ours/theirs':>12}")
    for name, peers in cases:
        archive = os.path.join(work, name)
        commands = {"ours": lambda: [engine, "unpack", "--dest", out, archive]}
        if baseline:
            peers = {"baseline": lambda a: [baseline, "unpack", "--dest", out, a], **peers}
        for tool, argv in peers.items():
            commands[tool] = lambda argv=argv: argv(archive)
        runs = runs_interleaved(args.runs, commands, prepare)
        ours = min(t for t, _ in runs["ours"])
        for tool in ["ours"] + list(peers):
            best, mem = min(runs[tool])
            median = statistics.median(t for t, _ in runs[tool])
            ratio = "" if tool == "ours" else f"{ours / best:.2f}"
            print(f"{name:<11} {tool:<9} {best:7.2f} {median:9.2f} {mem:9.1f} {ratio:>12}")
        if name == "small.zip":
            print(f"{'':<11} ours: {ours / args.small * 1000:.3f} ms per entry (floor 1 ms)")


if __name__ == "__main__":
    main()
