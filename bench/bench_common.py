"""Shared helpers for the benchmarks: run a command, time it, read its peak memory."""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run_measured(argv, cwd=None, env=None):
    """Runs argv once; returns (seconds, peak RSS in MiB). Fails loudly on a non-zero exit."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{argv[0]} failed ({code}): {err}")
    return elapsed, usage.ru_maxrss / 1024.0


def best_of(runs, make_argv, prepare=None, cwd=None):
    """Best wall time and the peak memory of that run over several runs."""
    best = None
    for _ in range(runs):
        if prepare:
            prepare()
        result = run_measured(make_argv(), cwd=cwd)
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
