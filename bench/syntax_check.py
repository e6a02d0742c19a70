#!/usr/bin/env python3
"""Measures the syntax-check pass of tapsmith-cli on a large generated programming file:
MB/s of SVF text (median of several runs) and peak memory (maximum resident set).

  bench/syntax_check.py [--cli build/release/bin/tapsmith-cli] [--mb 60] [--runs 5]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def peak_memory_kb(command, cwd):
    """Maximum resident set of one run, as GNU time measures it."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], cwd=cwd,
                            capture_output=True, text=True)
    return int(result.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/release/bin/tapsmith-cli")
    parser.add_argument("--mb", type=int, default=60)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "program.svf")
        subprocess.run([sys.executable, os.path.join(HERE, "gen_svf.py"), "program", path, str(args.mb)], check=True)
        size = os.path.getsize(path)
        with open(path, "rb") as f:  # into the page cache, as a second run of the tool reads it
            while f.read(1 << 20):
                pass
        command = [os.path.abspath(args.cli), "--settings", "/dev/null", "--no-execute", "--quiet", path]
        times = []
        for _ in range(args.runs):
            start = time.perf_counter()
            subprocess.run(command, cwd=work, check=False)
            times.append(time.perf_counter() - start)
        peak_kb = peak_memory_kb(command, work)
        median = statistics.median(times)
        print(f"file          {size} bytes ({size / 1e6:.1f} MB)")
        print(f"syntax check  median {median:.3f} s of {args.runs} runs: {size / median / 1e6:.0f} MB/s")
        print(f"peak memory   {peak_kb} KB")


if __name__ == "__main__":
    main()
