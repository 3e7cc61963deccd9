#!/usr/bin/env python3
"""Times the engine's unpacking against bsdtar, unzip and 7zz on the same archives.

usage: unpack_bench.py ENGINE_RUN [--size-mib N] [--small N] [--runs N]

Cases: one large entry (ZIP with Deflate, and plain TAR) and many small entries
(ZIP). Prints each tool's best time and peak memory, and ours / theirs ratios.
The engine waits one millisecond per file entry by design, so the small-entry
case also prints milliseconds per entry.
"""
import argparse
import os
import random
import shutil
import subprocess

from bench_common import best_of_interleaved, find_tool, fresh_dir, workdir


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("--size-mib", type=int, default=1024)
    ap.add_argument("--small", type=int, default=20000)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()

    engine = os.path.abspath(args.engine)
    tools = {t: find_tool(t) for t in ("bsdtar", "unzip", "7zz", "zip")}
    work = workdir()
    try:
        src = fresh_dir(work, "src")
        make_large_file(os.path.join(src, "large.bin"), args.size_mib << 20)
        subprocess.run([tools["zip"], "-q", "-6", os.path.join(work, "large.zip"), "large.bin"], cwd=src, check=True)
        subprocess.run([tools["bsdtar"], "-cf", os.path.join(work, "large.tar"), "large.bin"], cwd=src, check=True)
        small = fresh_dir(work, "small-src")
        for i in range(args.small):
            sub = os.path.join(small, f"d{i % 100:02d}")
            os.makedirs(sub, exist_ok=True)
            with open(os.path.join(sub, f"f{i}.txt"), "w") as f:
                f.write(f"small file {i}\n" * (1 + i % 7))
        subprocess.run([tools["zip"], "-q", "-r", os.path.join(work, "small.zip"), "."], cwd=small, check=True)

        out = os.path.join(work, "out")
        prepare = lambda: fresh_dir(work, "out")
        cases = [
            ("large.zip", {"bsdtar": lambda a: [tools["bsdtar"], "-xf", a, "-C", out],
                           "unzip": lambda a: [tools["unzip"], "-q", "-o", a, "-d", out],
                           "7zz": lambda a: [tools["7zz"], "x", "-y", "-bd", "-mmt=1", f"-o{out}", a]}),
            ("large.tar", {"bsdtar": lambda a: [tools["bsdtar"], "-xf", a, "-C", out],
                           "7zz": lambda a: [tools["7zz"], "x", "-y", "-bd", f"-o{out}", a]}),
            ("small.zip", {"bsdtar": lambda a: [tools["bsdtar"], "-xf", a, "-C", out],
                           "unzip": lambda a: [tools["unzip"], "-q", "-o", a, "-d", out],
                           "7zz": lambda a: [tools["7zz"], "x", "-y", "-bd", f"-o{out}", a]}),
        ]
        print(f"{'archive':<11} {'tool':<8} {'seconds':>9} {'peak MiB':>9} {'ours/theirs':>12}")
        for name, peers in cases:
            archive = os.path.join(work, name)
            commands = {"ours": lambda: [engine, "unpack", "--dest", out, archive]}
            for tool, argv in peers.items():
                commands[tool] = lambda argv=argv: argv(archive)
            best = best_of_interleaved(args.runs, commands, prepare)
            ours, ours_mem = best["ours"]
            print(f"{name:<11} {'ours':<8} {ours:9.2f} {ours_mem:9.1f} {'':>12}")
            for tool in peers:
                t, mem = best[tool]
                print(f"{name:<11} {tool:<8} {t:9.2f} {mem:9.1f} {ours / t:12.2f}")
            if name == "small.zip":
                print(f"{'':<11} ours: {ours / args.small * 1000:.3f} ms per entry (floor 1 ms)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
