#!/usr/bin/env python3
"""Writes svf/long_scans.svf: scans above the 10240-bit piece size, values split over lines.

The default simulated chain is put in BYPASS (two bits of delay), so every expected TDO is the
TDI shifted by two; the data are a fixed pseudo-random sequence, so the file never changes.
"""
import os

state = 12345


def bits(count):
    global state
    value = 0
    for i in range(count):
        state = (state * 1103515245 + 12345) % (1 << 31)
        value |= (state >> 16 & 1) << i
    return value


def hex_lines(value, count, indent="    "):
    text = format(value, "0{}X".format((count + 3) // 4))
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return ("\n" + indent).join(lines)


def scan(keyword, count, tdi, tdo=None, mask=None):
    out = "{} {} TDI ({})".format(keyword, count, hex_lines(tdi, count))
    if tdo is not None:
        out += "\n  TDO ({})".format(hex_lines(tdo, count))
    if mask is not None:
        out += "\n  MASK ({})".format(hex_lines(mask, count))
    return out + ";\n"


def main():
    ones = lambda n: (1 << n) - 1
    text = ["! Scans above the 10240-bit piece size on the default chain in BYPASS; values split over lines.\n",
            "! Written by make_long_svf.py.\n",
            "ENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\n",
            "SIR 13 TDI (1FFF) TDO (0021) MASK (0063);\n"]
    for count in (10239, 10240, 10241, 20002, 30000):
        tdi = bits(count)
        text.append(scan("SDR", count, tdi, (tdi << 2) & ones(count), ones(count)))
    tdi = bits(65536)
    text.append(scan("SDR", 65536, tdi))
    # A long instruction scan: the two instruction registers give 0021 first, then the bits sent.
    tdi = bits(12000)
    text.append(scan("SIR", 12000, tdi, ((tdi << 13) | 0x21) & ones(12000), ones(12000)))
    text.append("SIR 13 TDI (1FFF);\n")
    # Header and trailer around a long data part, each long itself.
    header, trailer, data = bits(4000), bits(3000), bits(15000)
    text.append(scan("HDR", 4000, header))
    text.append(scan("TDR", 3000, trailer))
    text.append(scan("SDR", 15000, data))
    text.append(scan("HIR", 2000, bits(2000)))
    text.append(scan("TIR", 1000, bits(1000)))
    text.append("SIR 13 TDI (1FFF);\n")
    text.append("HDR 0;\nTDR 0;\nHIR 0;\nTIR 0;\n")
    text.append("SIR 13 TDI (1FFF) TDO (0021) MASK (0063);\n")
    text.append("ENDDR DRPAUSE;\n")
    tdi = bits(12345)
    text.append(scan("SDR", 12345, tdi, (tdi << 2) & ones(12345), ones(12345)))
    text.append("ENDDR IDLE;\nSDR 2 TDI (0);\n")
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "svf", "long_scans.svf"), "w", newline="\n") as f:
        f.write("".join(text))


if __name__ == "__main__":
    main()
