#!/usr/bin/env python3
"""Writes large synthetic SVF files shaped like device programming files.

  gen_svf.py program FILE [MB]   pages of SIR 8 / SDR 4096 with RUNTEST between them and
                                 TDO/MASK verifies (TDI equals TDO, so players that compare TDO
                                 against TDI pass too)
  gen_svf.py long FILE           three SDRs of 2,000,000 bits
  gen_svf.py statements FILE [N] many short statements, as in the corpus's largest
                                 statement-count files
"""
import random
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


def statements(out, count):
    rng = random.Random(3)
    out.write("TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE IDLE;\n")
    for i in range(count // 4):
        word = rng.getrandbits(16)
        out.write(f"SIR 10 TDI (203);\nSDR 16 TDI ({word:04X});\nRUNTEST 2 TCK;\n"
                  f"SDR 16 TDI ({word:04X}) TDO ({word:04X}) MASK (FFFF);\n")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "w", newline="\n") as out:
        if kind == "program":
            program(out, int(sys.argv[3]) if len(sys.argv) > 3 else 30)
        elif kind == "long":
            long_scans(out)
        elif kind == "statements":
            statements(out, int(sys.argv[3]) if len(sys.argv) > 3 else 400_000)
        else:
            sys.exit(__doc__)


if __name__ == "__main__":
    main()
