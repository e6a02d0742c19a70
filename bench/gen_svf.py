#!/usr/bin/env python3
"""Writes large synthetic SVF files shaped like device programming files.

  gen_svf.py program FILE [MB]   pages of SIR 8 / SDR 4096 with RUNTEST between them and
                                 TDO/MASK verifies (TDI equals TDO, so players that compare TDO
                                 against TDI pass too)
  gen_svf.py long FILE           three SDRs of 2,000,000 bits
  gen_svf.py statements FILE [N] about N short statements (1,000,000 by default), shaped like
                                 the corpus's largest statement-count file
  gen_svf.py vendor FILE         what FPGA tools write for a bitstream: FREQUENCY, one SDR of
                                 30,606,304 bits with an SMASK, RUNTEST by time (Full SVF)
  gen_svf.py tck FILE            prints the scan bits plus RUNTEST pulses of a file made here
  gen_svf.py zero-masks IN OUT   copies IN with every MASK value made zeros
"""
import random
import re
import sys


def hexdigits(rng, bits):
    return "%0*X" % ((bits + 3) // 4, rng.getrandbits(bits))


def wrap(text, width=80):
    return "\n\t".join(text[i:i + width] for i in range(0, len(text), width))


def program(out, megabytes):
    rng = random.Random(1)
    target = megabytes * 1_000_000
    out.write("// synthetic programming file\nTRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\nSTATE IDLE;\n")
    out.write("SIR 8 TDI (FE);\nSDR 32 TDI (00000000) TDO (00000000) MASK (00000000);\n")
    written = 0
    page = 0
    while written < target:
        data = hexdigits(rng, 4096)
        mask = "F" * 1024
        chunk = (f"// page {page}\nSIR 8 TDI (C0);\nSDR 4096 TDI ({wrap(data)});\nRUNTEST 100 TCK;\n"
                 f"SIR 8 TDI (C1);\nSDR 4096 TDI ({wrap(data)})\n\tTDO ({wrap(data)})\n\tMASK ({wrap(mask)});\n"
                 f"RUNTEST IDLE 20 TCK ENDSTATE IDLE;\n")
        out.write(chunk)
        written += len(chunk)
        page += 1
    out.write("SIR 8 TDI (FF);\nRUNTEST 1000 TCK;\nSTATE RESET;\n")


def long_scans(out):
    rng = random.Random(2)
    out.write("ENDDR IDLE;\nSIR 8 TDI (C0);\n")
    for _ in range(3):
        data = hexdigits(rng, 2_000_000)
        out.write(f"SDR 2000000 TDI ({wrap(data)})\n\tTDO ({wrap(data)})\n\tMASK ({wrap('F' * 500_000)});\n")
        out.write("RUNTEST 1000 TCK;\n")


def vendor(out):
    """An XC7A100T configuration as Vivado writes it: the clock, the instructions, the whole
    bitstream as one SDR with an SMASK, and waits by time."""
    rng = random.Random(4)
    bits = 30_606_304
    out.write("// synthetic FPGA configuration file\nTRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\n"
              "STATE IDLE;\nFREQUENCY 1.00E+07 HZ;\nTIR 0 ;\nHIR 0 ;\nTDR 0 ;\nHDR 0 ;\n"
              "SIR 6 TDI (0b) ;\nSDR 1 TDI (00) SMASK (01) ;\nSIR 6 TDI (05) ;\nRUNTEST 1.00E-02 SEC;\n")
    out.write(f"SDR {bits} TDI ({wrap(hexdigits(rng, bits))}) SMASK ({wrap('f' * (bits // 4))}) ;\n")
    out.write("SIR 6 TDI (0c) ;\nRUNTEST 2000 TCK;\nSIR 6 TDI (3f) ;\nSTATE RESET;\nRUNTEST 1.00E-03 SEC;\n")


def statements(out, count):
    """The shape of the corpus's largest statement-count file (a CPLD bitstream): short IR
    scans with RUNTEST, then long runs of 16-bit program words each followed by RUNTEST 10 TCK,
    and of 16-bit verify words (the first with MASK), between "!" comment blocks."""
    rng = random.Random(3)
    out.write("!synthetic CPLD programming file\n!\nTRST ABSENT;\nENDDR IDLE;\nENDIR IRPAUSE;\n"
              "STATE IDLE;\nSIR 10 TDI (005);\nRUNTEST IDLE 4 TCK ENDSTATE IDLE;\n")
    out.write("SDR 480 TDI (%s);\n" % ("F" * 120))
    written = 7
    block = 0
    while written < count:
        words = [rng.getrandbits(16) for _ in range(512)]
        lines = [f"!\n!\n!block {block}\n!\nSIR 10 TDI (203);\nRUNTEST 4 TCK;\nSDR 14 TDI (0000);\n"
                 "SIR 10 TDI (2F4);\nRUNTEST 4 TCK;\n"]
        lines += [f"SDR 16 TDI ({w:04X});\nRUNTEST 10 TCK;\n" for w in words]
        lines.append("SIR 10 TDI (203);\nRUNTEST 4 TCK;\nSDR 14 TDI (0000);\nSIR 10 TDI (205);\nRUNTEST 4 TCK;\n")
        lines.append(f"SDR 16 TDI ({words[0]:04X}) TDO ({words[0]:04X}) MASK (FFFF);\n")
        lines += [f"SDR 16 TDI ({w:04X}) TDO ({w:04X});\n" for w in words[1:]]
        out.write("".join(lines))
        written += 10 + 3 * len(words)
        block += 1
    out.write("SIR 10 TDI (201);\nRUNTEST 103 TCK;\nSIR 10 TDI (3FF);\nRUNTEST 100 TCK;\nSTATE IDLE;\n")


def count_tck(path):
    """Scan bits plus RUNTEST pulses of a file written by this script (comments are whole
    lines there; a RUNTEST by time only counts no pulses)."""
    total = 0
    statement = []
    with open(path) as f:
        for line in f:
            if line.startswith(("!", "//")):
                continue
            statement.append(line)
            if ";" not in line:
                continue
            words = "".join(statement).replace(";", " ").split()
            statement = []
            if words[0] in ("SDR", "SIR"):
                total += int(words[1])
            elif words[0] == "RUNTEST" and "TCK" in words:
                total += int(words[words.index("TCK") - 1])
    return total


def zero_masks(source, target):
    """A copy of `source` whose MASK values are all zeros: a player whose adapter sends back
    other bits than the file expects still passes every verify."""
    with open(source) as f:
        text = f.read()
    text = re.sub(r"MASK\s*\(([^)]*)\)", lambda m: "MASK (" + re.sub("[0-9A-Fa-f]", "0", m.group(1)) + ")", text)
    with open(target, "w", newline="\n") as f:
        f.write(text)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "tck":
        print(count_tck(path))
        return
    if kind == "zero-masks" and len(sys.argv) > 3:
        zero_masks(path, sys.argv[3])
        return
    with open(path, "w", newline="\n") as out:
        if kind == "program":
            program(out, int(sys.argv[3]) if len(sys.argv) > 3 else 30)
        elif kind == "long":
            long_scans(out)
        elif kind == "vendor":
            vendor(out)
        elif kind == "statements":
            statements(out, int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000)
        else:
            sys.exit(__doc__)


if __name__ == "__main__":
    main()
