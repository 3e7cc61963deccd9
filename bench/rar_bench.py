#!/usr/bin/env python3
"""Times our RAR reader against libarchive's (bsdtar) on the shared sample archives.

usage: rar_bench.py ENGINE_RUN [FIXTURES_DIR] [--runs N]

For each sample that both should extract (no password, headers readable) it
extracts with the engine and with bsdtar, checks every output against the
sample's expected sizes and sha256, and prints times, peak memory, ours/theirs
(only where both outputs are right) and our cost per entry.
"""
import argparse
import glob
import hashlib
import json
import os
import shutil

from bench_common import best_of, find_tool, fresh_dir, workdir


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def outputs_match(root, sample):
    """True when every expected file entry exists below root with the right hash."""
    for entry in sample["entries"]:
        if entry["is_dir"] or entry.get("is_symlink"):
            continue
        candidates = glob.glob(os.path.join(root, "**", os.path.basename(entry["path"])), recursive=True)
        if not any(os.path.isfile(c) and sha256(c) == entry["sha256"] for c in candidates):
            return False
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("fixtures", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "..", "shared", "fixtures"))
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()

    engine = os.path.abspath(args.engine)
    bsdtar = find_tool("bsdtar")
    rar_dir = os.path.join(args.fixtures, "rar")
    work = workdir()
    out = os.path.join(work, "out")
    prepare = lambda: fresh_dir(work, "out")
    print(f"{'sample':<26} {'entries':>7} {'MB':>8} {'ours s':>8} {'MiB':>7} {'bsdtar s':>9} {'MiB':>7} {'ours/bsdtar':>11} {'ms/entry':>9}")
    try:
        for path in sorted(glob.glob(os.path.join(rar_dir, "expected", "*.json"))):
            sample = json.load(open(path))
            if sample["expect"] != "extract" or sample["password"] is not None:
                continue
            files = [os.path.join(rar_dir, f) for f in sample["files"]]
            entries = sum(1 for e in sample["entries"] if not e["is_dir"])
            megabytes = sum(e["size"] or 0 for e in sample["entries"]) / 1e6
            ours, ours_mem = best_of(args.runs, lambda: [engine, "unpack", "--dest", out] + files, prepare)
            ours_ok = outputs_match(out, sample)
            measured = best_of(args.runs, lambda: [bsdtar, "-xf", files[0], "-C", out], prepare, check=False)
            theirs, theirs_mem = measured if measured else (float("nan"), float("nan"))
            theirs_ok = measured is not None and outputs_match(out, sample)
            ratio = f"{ours / theirs:11.2f}" if ours_ok and theirs_ok else ("   ours bad" if not ours_ok else " theirs bad")
            print(f"{sample['id']:<26} {entries:7d} {megabytes:8.1f} {ours:8.2f} {ours_mem:7.1f} {theirs:9.2f} "
                  f"{theirs_mem:7.1f} {ratio} {ours / max(entries, 1) * 1000:9.2f}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
