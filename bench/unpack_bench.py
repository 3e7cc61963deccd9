#!/usr/bin/env python3
"""Times the engine's unpacking against peer tools and prints one table with the goals.

usage: unpack_bench.py ENGINE_RUN [--cases LIST] [--runs N] [--baseline ENGINE_RUN]
                       [--size-mib N] [--mem-small-mib N] [--small N] [--text-mb N] [--binary-mb N]
                       [--fixtures DIR]

Cases (default all):
  zip-text, zip-libs  one ZIP Deflate entry of real text (headers) / shared libraries:
                      ours / bsdtar <= 0.5, ours / 7zz < 1 (unzip for reference)
  gz-text, gz-libs    one GZip member of the same: ours / bsdcat (libarchive's gzip filter;
                      bsdtar takes no bare GZip file) <= 0.5, ours / 7zz < 1 (gzip -d, igzip -d
                      for reference)
  tar, zip-stored     one --size-mib member in a TAR / stored (zip -0) in a ZIP: ours / 7zz <= 0.9
  small               --small small entries in a ZIP: whole run / entries <= 1.1 ms (the engine
                      waits a millisecond per entry by design; start-up and listing included)
  rar                 the single-file shared RAR sample that unpacks to the most bytes, and
  7z                  a 7z of the text and the libraries made by 7zz: ours / --baseline <= 1
                      (no slower than an earlier build)
  memory              our peak memory for one Deflate entry of --mem-small-mib and of
                      --size-mib: the larger may peak at most 1.1 times the smaller

Each row: a tool's best and median of the interleaved runs, the peak memory of its best run
(GNU time's maximum resident set), ours / it (best against best), the goal that row carries
and whether this run meets it, judged on the figure as printed. Old case names still work: zip (zip-text, zip-libs), gzip
(gz-text, gz-libs).
"""
import argparse
import os
import shutil
import statistics
import sys

import unpack_cases as uc
from bench_common import find_tool, fresh_dir, run_measured, workdir

ALL_CASES = ["zip-text", "zip-libs", "gz-text", "gz-libs", "tar", "zip-stored", "small", "rar", "7z", "memory"]
ALIASES = {"zip": ["zip-text", "zip-libs"], "gzip": ["gz-text", "gz-libs"]}


def parse_args():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("--cases", default=",".join(ALL_CASES), help="comma-separated: " + ", ".join(ALL_CASES))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--baseline", help="an earlier engine-run, timed beside ours on every case")
    ap.add_argument("--size-mib", type=int, default=1024, help="the TAR and stored ZIP member; the larger memory case")
    ap.add_argument("--mem-small-mib", type=int, default=256, help="the smaller memory case")
    ap.add_argument("--small", type=int, default=5000, help="entries of the small-entry case")
    ap.add_argument("--text-mb", type=int, default=240)
    ap.add_argument("--binary-mb", type=int, default=300)
    ap.add_argument("--fixtures", default=os.path.join(here, "..", "..", "shared", "fixtures"))
    args = ap.parse_args()
    chosen = []
    for name in args.cases.split(","):
        for case in ALIASES.get(name, [name]):
            if case not in ALL_CASES:
                sys.exit(f"unknown case: {case}")
            if case not in chosen:
                chosen.append(case)
    return args, chosen


def make_cases(work, args, chosen, t):
    cases = []
    needs_content = {"zip-text", "zip-libs", "gz-text", "gz-libs", "7z"} & set(chosen)
    content = uc.real_content(work, args) if needs_content else None
    if {"zip-text", "zip-libs"} & set(chosen):
        cases += [c for c in uc.zip_deflate_cases(work, args, t, content) if c.name in chosen]
    if {"gz-text", "gz-libs"} & set(chosen):
        cases += [c for c in uc.gzip_cases(work, args, t, content) if c.name in chosen]
    if {"tar", "zip-stored"} & set(chosen):
        cases += uc.large_member_cases(work, args, t, chosen)
    if "small" in chosen:
        cases += uc.small_case(work, args, t)
    if "rar" in chosen:
        cases += uc.rar_case(args, t)
    if "7z" in chosen:
        cases += uc.seven_zip_case(work, args, t, content)
    if "memory" in chosen:
        cases += uc.memory_cases(work, args, t)
    return cases


def run_case(case, commands, runs, work):
    """(seconds, peak MiB) of every run per tool, the tools taking turns.

    Each run writes into a folder of its own. Where a case writes thousands of
    files, no output is deleted until the case ends: ext4 skips inodes freed a
    moment ago one by one when it allocates new ones, which would make each
    file's creation cost a millisecond more and time the deletion, not the tool."""
    results = {tool: [] for tool in commands}
    outputs = fresh_dir(work, "out")
    for i in range(runs):
        for tool, argv in commands.items():
            out = os.path.join(outputs, f"{tool.replace(' ', '_')}-{i}")
            os.makedirs(out)
            report = out + ".json" if tool in ENGINES else None
            # A peer that cannot unpack the archive is shown as failed; ours must never fail.
            measured = run_measured(argv(case.archive, out), stdout=report, check=tool in ENGINES)
            if measured is not None:
                results[tool].append(measured)
            if report:
                with open(report) as f:
                    if '"result":true' not in f.read():
                        sys.exit(f"{tool} did not unpack {case.archive[0]}")
            if not case.many_files:
                shutil.rmtree(out)
    shutil.rmtree(outputs)
    return results


def goal_cells(goal, ratio, ours_best, case, memory_peaks):
    """The goal's text and whether it is met ('' when the row carries no goal)."""
    peer, op, limit = goal
    if op == "ms/entry":
        per_entry = ours_best / case.entries * 1000
        return f"{per_entry:.3f} ms/entry <= {limit}", round(per_entry, 3) <= limit
    if op == "flat":
        smaller, larger = memory_peaks[0], memory_peaks[-1]
        return f"peak {larger / smaller:.2f}x the smaller <= {limit}x", round(larger / smaller, 2) <= limit
    if ratio is None:
        return f"ours/{peer} {op} {limit}: needs --{peer}", None
    # Judged on the ratio as printed, so a row never reads "1.00" beside a miss of "<= 1.0".
    shown = round(ratio, 2)
    met = shown <= limit if op == "<=" else shown < limit
    return f"ours/{peer} {op} {limit}", met


ENGINES = ("ours", "baseline")
ROW = "{:<24} {:<9} {:>7} {:>8} {:>8} {:>8}  {:<34} {}"


def print_case(case, results, memory_peaks):
    ours = min(t for t, _ in results["ours"])
    for tool, runs in results.items():
        if not runs:
            print(ROW.format(case.name, tool, "failed", "", "", "", "", ""), flush=True)
            continue
        best, peak = min(runs)
        median = statistics.median(t for t, _ in runs)
        ratio = None if tool == "ours" else ours / best
        goal_text, met = "", None
        for goal in case.goals:
            if goal[0] == tool or (goal[0] == "baseline" and tool == "ours" and "baseline" not in results):
                goal_text, met = goal_cells(goal, ratio, ours, case, memory_peaks)
        met_text = "" if met is None else ("yes" if met else "NO")
        print(ROW.format(case.name, tool, f"{best:.3f}", f"{median:.3f}", f"{peak:.1f}",
                         "" if ratio is None else f"{ratio:.2f}", goal_text, met_text), flush=True)


def main():
    args, chosen = parse_args()
    engine = os.path.abspath(args.engine)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    names = ("bsdtar", "bsdcat", "unzip", "7zz", "zip", "gzip", "igzip")
    t = {name: find_tool(name) for name in names}
    work = workdir()
    try:
        cases = make_cases(work, args, chosen, t)
        print(f"best and median of {args.runs} interleaved runs (rar: at least 15; memory: one); "
              "peak MiB of the best run")
        print(ROW.format("case", "tool", "best s", "median s", "peak MiB", "ours/it", "goal", "met"))
        memory_peaks = []
        for case in cases:
            ours = lambda files, out: [engine, "unpack", "--dest", out] + files
            commands = {"ours": ours}
            if baseline and not case.name.startswith("mem"):
                commands["baseline"] = lambda files, out: [baseline, "unpack", "--dest", out] + files
            for tool, argv in case.peers.items():
                commands[tool] = lambda files, out, argv=argv: argv(files[0], out)
            results = run_case(case, commands, case.runs or max(args.runs, case.min_runs), work)
            if case.name.startswith("mem"):
                memory_peaks.append(min(results["ours"])[1])
            print_case(case, results, memory_peaks)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
