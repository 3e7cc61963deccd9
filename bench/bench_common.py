"""Shared helpers for the benchmarks: run a command, time it, read its peak memory."""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run_measured(argv, cwd=None, env=None, check=True, stdout=None):
    """Runs argv once; returns (seconds, peak RSS in MiB). Fails loudly on a non-zero exit.
    Standard output goes to the file named `stdout`, else nowhere.

    Peak memory comes from GNU time: a forked child's own high-water mark would
    start at this Python process's size."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report, \
            open(stdout or os.devnull, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv, cwd=cwd, env=env,
                              stdout=out, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0 and not check:
            return None
        if proc.returncode != 0:
            sys.exit(f"{argv[0]} failed ({proc.returncode}): {proc.stderr.decode(errors='replace')}")
        peak_kib = int(report.read().strip().splitlines()[-1])
    return elapsed, peak_kib / 1024.0


def runs_interleaved(runs, commands, prepare=None):
    """Every (seconds, peak MiB) per named command, running the commands in turn
    so that page-cache and write-back state favour none of them."""
    results = {name: [] for name in commands}
    for _ in range(runs):
        for name, make_argv in commands.items():
            if prepare:
                prepare()
            results[name].append(run_measured(make_argv()))
    return results


def best_of(runs, make_argv, prepare=None, cwd=None, check=True):
    """Best wall time and the peak memory of that run over several runs; None
    when the command failed and check is off."""
    best = None
    for _ in range(runs):
        if prepare:
            prepare()
        result = run_measured(make_argv(), cwd=cwd, check=check)
        if result is None:
            return None
        if best is None or result[0] < best[0]:
            best = result
    return best


def fresh_dir(parent, name):
    path = os.path.join(parent, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def find_tool(name):
    path = shutil.which(name)
    if not path:
        sys.exit(f"missing tool: {name} (scripts/install-deps installs it)")
    return path


def workdir():
    base = os.environ.get("VELMOR_BENCH_DIR") or tempfile.gettempdir()
    return tempfile.mkdtemp(prefix="velmor-bench-", dir=base)
