#!/usr/bin/env python3
"""What TCK work costs on the wire: USB writes and read-backs of the FTDI driver, XVC messages
and the round trips a client waited for, per file shape, with a modelled time on a real cable.

  bench/stream_bench.py [--build DIR] [--label TEXT] [--shapes a,b,...] [--delay-ms D]

DIR (default build/dev) holds bin/tapsmith-cli, bin/tapsmith-ftdi.so, bin/tapsmith-network.so,
bin/cvxlink.so and bin/tapsmith-sim-server; the stand-in libftdi1 and the counts of the floor
come from this tree's build (--tools DIR, default build/dev), so that the same tools measure
older executables (--build of a build of older code). Each file is played with
`--settings /dev/null --runtest tck` (the `-us` shapes with `--runtest us`, their RUNTESTs
waits on the platform clock), its masks zeroed so that every verify on the simulated chain
passes as it would on its own device:

- FTDI: the real tapsmith-ftdi.so over the stand-in libftdi1 (tests/engines/stand_in_libftdi.cpp,
  the tests' MPSSE engine behind the libftdi calls, an FT2232H): USB writes, read-backs (waits for
  the chip's answer), bytes written, TCK cycles;
- XVC: tapsmith-network.so to tapsmith-sim-server (2048-byte vectors) through
  bench/xvc_proxy.py, which hands every answer back D ms (default 2) after its message:
  messages and the round trips the client waited for;
- the floor, from the simulated adapter's trace of the same run: captures (calls that return
  bits), captured bytes, and waits that follow unsent work (a jtag_flush after TCK work, but the
  one at the end of the pass);
- modelled time = writes x 125 us + read-backs x 250 us + cycles / 6 MHz + waits, against the
  floor (captures + waits that follow unsent work + 1) x 375 us + cycles / 6 MHz + waits;
- goals: writes <= captures + waits + ceil(bytes / 64 KiB) + ceil(captured bytes / 4096) + 10;
  waited round trips <= captures + waits + 10; modelled <= 1.2 x floor.
"""
import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(ROOT, "tests", "corpus", "svf")
TCK_HZ = 6_000_000


def zero_masks(src, dst):
    subprocess.run([sys.executable, os.path.join(HERE, "gen_svf.py"), "zero-masks", src, dst], check=True)


def make_shapes(work, wanted):
    shapes = []
    gen = os.path.join(HERE, "gen_svf.py")

    def generated(name, kind, *extra):
        raw = os.path.join(work, name + ".raw.svf")
        subprocess.run([sys.executable, gen, kind, raw, *extra], check=True)
        out = os.path.join(work, name + ".svf")
        zero_masks(raw, out)
        return out

    table = [
        ("program", lambda: generated("program", "program", "1"), "tck"),
        ("program-us", lambda: (os.path.join(work, "program.svf") if os.path.exists(os.path.join(work, "program.svf"))
                                else generated("program", "program", "1")), "us"),
        ("long", lambda: generated("long", "long"), "tck"),
        ("statements", lambda: generated("statements", "statements", "20000"), "tck"),
    ]
    for name, corpus in (("pistorm", "captain-amygdala__pistorm__bitstream.svf"),
                         ("TimeMachine", "garrettsworkshop__CH340G-XSVF__TimeMachine.svf"),
                         ("REU_impl1_vfy", "garrettsworkshop__CH340G-XSVF__REU_impl1_vfy.svf")):
        table.append((name, (lambda c=corpus, n=name: (zero_masks(os.path.join(CORPUS, c), os.path.join(work, n + ".svf")),
                                                       os.path.join(work, n + ".svf"))[1]), "tck"))
    for name, make, unit in table:
        if wanted and name not in wanted:
            continue
        shapes.append((name, make(), unit))
    return shapes


def cli(build, args, env, cwd):
    e = dict(os.environ)
    e.update(env)
    return subprocess.run([os.path.join(build, "bin", "tapsmith-cli"), "--settings", "/dev/null", "--quiet", *args],
                          env=e, cwd=cwd, capture_output=True, text=True, timeout=1800)


def last_counts(path):
    with open(path) as f:
        words = f.read().split("\n")[-2].split()
    return {words[i]: int(words[i + 1]) for i in range(0, len(words), 2)}


def runtest_waits_us(svf, unit):
    """The microseconds a file's RUNTESTs wait on the platform clock when counted in microseconds."""
    if unit != "us":
        return 0
    total = 0
    text = open(svf).read()
    for m in re.finditer(r"RUNTEST([^;]*);", text):
        words = m.group(1).split()
        numbers = [w for i, w in enumerate(words) if re.fullmatch(r"\d+", w) and (i + 1 >= len(words) or words[i + 1] != "SEC")]
        if numbers:
            total += int(numbers[0])
    return total


def floor_counts(tools, svf, unit, work):
    """Captures, captured bytes and waits that follow unsent work, from the simulated adapter's trace."""
    trace = os.path.join(work, "trace.txt")
    if os.path.exists(trace):
        os.remove(trace)
    conf = os.path.join(work, "sim.conf")
    with open(conf, "w") as f:
        f.write("trace = %s\n" % trace)
    r = cli(tools, ["--device", "Corvex", "--runtest", unit, svf], {"TAPSMITH_SIM": conf}, work)
    captures = captured_bits = flushes_after_work = 0
    work_held = False
    with open(trace) as f:
        for line in f:
            name = line.split()[0] if line.strip() else ""
            if name in ("scan_io", "scan_only") and "capture=none" not in line:
                captures += 1
                captured_bits += int(re.search(r"count=(\d+)", line).group(1))
                work_held = False
            elif name in ("state_move", "scan_out", "scan_only", "jtag_trst", "jtag_speed", "jtag_set_frequency"):
                work_held = True
            elif name == "jtag_flush":
                if work_held:
                    flushes_after_work += 1
                work_held = False
    # The last flush of the pass is its end, counted apart.
    return captures, (captured_bits + 7) // 8, max(0, flushes_after_work - 1), r.returncode


def ftdi_run(build, tools, svf, unit, work):
    counts = os.path.join(work, "ftdi.counts")
    if os.path.exists(counts):
        os.remove(counts)
    env = {"LD_LIBRARY_PATH": os.path.join(tools, "test_drivers", "stand_in_libftdi"), "TAPSMITH_FTDI": "/dev/null",
           "TAPSMITH_FTDI_COUNTS": counts}
    r = cli(build, ["--device", "FTDI", "--runtest", unit, svf], env, work)
    return last_counts(counts), r


def xvc_run(build, svf, unit, work, delay_ms):
    server = subprocess.Popen([os.path.join(build, "bin", "tapsmith-sim-server"), "--xvc", "0", "--clients", "1",
                               "--timeout", "120"], stdout=subprocess.PIPE, text=True)
    port = server.stdout.readline().split()[1]
    counts = os.path.join(work, "xvc.counts")
    if os.path.exists(counts):
        os.remove(counts)
    proxy = subprocess.Popen([sys.executable, os.path.join(HERE, "xvc_proxy.py"), "--server", port, "--delay-ms",
                              str(delay_ms), "--counts", counts], stdout=subprocess.PIPE, text=True)
    proxy_port = proxy.stdout.readline().split()[1]
    r = cli(build, ["--device", "Network", "--target", "xvc:127.0.0.1:" + proxy_port, "--runtest", unit, svf],
            {"TAPSMITH_NETWORK_TIMEOUT_MS": "120000"}, work)
    proxy.wait(timeout=600)
    server.wait(timeout=600)
    return last_counts(counts), r


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--tools", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--label", default="")
    parser.add_argument("--shapes", default="")
    parser.add_argument("--delay-ms", type=float, default=2.0)
    parser.add_argument("--no-xvc", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tools = os.path.abspath(args.tools)
    wanted = set(filter(None, args.shapes.split(",")))
    with tempfile.TemporaryDirectory() as work:
        print("%s (%s)" % (args.label or "tapsmith", build))
        print("%-14s %7s %6s %6s | %7s %7s %9s %8s | %6s %6s | %9s %9s %6s | goals" %
              ("shape", "capture", "waits", "cycles", "writes", "readbk", "bytes", "w-goal", "xvcmsg", "waited",
               "model ms", "floor ms", "ratio"))
        for name, svf, unit in make_shapes(work, wanted):
            captures, captured_bytes, waits, _ = floor_counts(tools, svf, unit, work)
            wait_us = runtest_waits_us(svf, unit)
            f, fr = ftdi_run(build, tools, svf, unit, work)
            modelled = f["writes"] * 125 + f["read_backs"] * 250 + f["cycles"] * 1e6 / TCK_HZ + wait_us
            floor = (captures + waits + 1) * 375 + f["cycles"] * 1e6 / TCK_HZ + wait_us
            write_goal = captures + waits + math.ceil(f["bytes_written"] / 65536) + math.ceil(captured_bytes / 4096) + 10
            if args.no_xvc:
                x = {"shifts": 0, "waited_round_trips": 0}
            else:
                x, xr = xvc_run(build, svf, unit, work, args.delay_ms)
            rt_goal = captures + waits + 10
            ok = [f["writes"] <= write_goal, args.no_xvc or x["waited_round_trips"] <= rt_goal, modelled <= 1.2 * floor]
            print("%-14s %7d %6d %5.1fM | %7d %7d %9d %8d | %6d %6d | %9.1f %9.1f %6.2f | %s" %
                  (name, captures, waits, f["cycles"] / 1e6, f["writes"], f["read_backs"], f["bytes_written"], write_goal,
                   x["shifts"], x["waited_round_trips"], modelled / 1000, floor / 1000, modelled / floor,
                   " ".join("met" if g else "NOT MET" for g in ok)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
