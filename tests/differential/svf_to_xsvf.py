#!/usr/bin/env python3
"""Converts an SVF file into XSVF, for the test that plays both forms of a file and compares what
reaches the chain. Covers what the differential files use: SIR and SDR with HIR, HDR, TIR and
TDR (joined into one vector, the header shifted first), TDI, TDO and MASK; ENDIR and ENDDR;
STATE; RUNTEST by TCK count with run and end states; TRST; FREQUENCY is dropped. Anything else
stops the conversion with a message.
    usage: svf_to_xsvf.py IN.svf OUT.xsvf"""
import re
import struct
import sys

XTDOMASK, XSIR, XSDR, XREPEAT, XSDRSIZE, XSDRTDO = 0x01, 0x02, 0x03, 0x07, 0x08, 0x09
XSTATE, XENDIR, XENDDR, XSIR2, XCOMMENT, XWAITSTATE, XTRST, XCOMPLETE = 0x12, 0x13, 0x14, 0x15, 0x16, 0x18, 0x1C, 0x00

STATES = ["RESET", "IDLE", "DRSELECT", "DRCAPTURE", "DRSHIFT", "DREXIT1", "DRPAUSE", "DREXIT2", "DRUPDATE",
          "IRSELECT", "IRCAPTURE", "IRSHIFT", "IREXIT1", "IRPAUSE", "IREXIT2", "IRUPDATE"]
TRST_MODES = {"ON": 0, "OFF": 1, "Z": 2, "ABSENT": 3}


class Fail(Exception):
    pass


def statements(text):
    """The statements of an SVF text as lists of tokens; a value in parentheses is one token
    "(HEX)" with its blanks and line ends removed."""
    text = re.sub(r"(!|//)[^\n]*", "", text)
    for statement in text.split(";"):
        tokens = re.findall(r"\([^)]*\)|[^\s()]+", statement)
        if tokens:
            yield [re.sub(r"\s", "", t) if t.startswith("(") else t.upper() for t in tokens]


class Register:
    """One of HIR, HDR, TIR, TDR, SIR, SDR: its length and values as integers. A value not given
    keeps its old bits; a new length without a MASK compares every bit."""

    def __init__(self):
        self.length, self.tdi, self.tdo, self.mask, self.compared = 0, 0, 0, 0, False

    def read(self, tokens):
        length = int(tokens[0])
        fields = dict(zip(tokens[1::2], tokens[2::2]))
        if length != self.length:
            self.mask = (1 << length) - 1
        self.length = length
        self.compared = "TDO" in fields and length > 0
        for name in ("TDI", "TDO", "MASK"):
            if name in fields:
                setattr(self, name.lower(), int(fields[name][1:-1] or "0", 16) & ((1 << length) - 1))


def joined(header, data, trailer, field):
    """The vector shifted for the three parts: the header's bits first (lowest)."""
    def value(r):
        if field == "mask" and not r.compared:
            return 0
        return getattr(r, field) & ((1 << r.length) - 1)
    return value(header) | value(data) << header.length | value(trailer) << (header.length + data.length)


def vector(value, bits):
    return value.to_bytes((bits + 7) // 8, "big")


def convert(text):
    out = bytearray([XREPEAT, 0])
    regs = {name: Register() for name in ("HIR", "HDR", "TIR", "TDR", "SIR", "SDR")}
    end = {"DR": "IDLE", "IR": "IDLE"}
    run_state, run_end = "IDLE", "IDLE"
    size, tdo_mask = None, None
    for tokens in statements(text):
        keyword, operands = tokens[0], tokens[1:]
        if keyword in ("HIR", "HDR", "TIR", "TDR"):
            regs[keyword].read(operands)
        elif keyword in ("SIR", "SDR"):
            regs[keyword].read(operands)
            kind = keyword[1:]
            header, data, trailer = regs["H" + kind], regs[keyword], regs["T" + kind]
            bits = header.length + data.length + trailer.length
            tdi = vector(joined(header, data, trailer, "tdi"), bits)
            if kind == "IR":
                out += bytes([XSIR, bits]) if bits < 256 else bytes([XSIR2]) + struct.pack(">H", bits)
                out += tdi
            else:
                if bits != size:
                    out += bytes([XSDRSIZE]) + struct.pack(">I", bits)
                    size, tdo_mask = bits, None
                mask = vector(joined(header, data, trailer, "mask"), bits)
                if mask != tdo_mask:
                    out += bytes([XTDOMASK]) + mask
                    tdo_mask = mask
                if any(r.compared for r in (header, data, trailer)):
                    out += bytes([XSDRTDO]) + tdi + vector(joined(header, data, trailer, "tdo"), bits)
                else:
                    out += bytes([XSDR]) + tdi
            # XENDIR and XENDDR know Run-Test/Idle and the register's own pause; another end
            # state is reached from that pause
            if end[kind] not in ("IDLE", kind + "PAUSE"):
                out += bytes([XSTATE, STATES.index(end[kind])])
        elif keyword in ("ENDIR", "ENDDR"):
            kind = keyword[3:]
            end[kind] = operands[0]
            out += bytes([XENDIR if kind == "IR" else XENDDR, 0 if end[kind] == "IDLE" else 1])
        elif keyword == "STATE":
            for state in operands:
                out += bytes([XSTATE, STATES.index(state)])
        elif keyword == "RUNTEST":
            count, i = 0, 0
            while i < len(operands):
                token = operands[i]
                if token in STATES:
                    run_state = token
                elif token == "ENDSTATE":
                    i += 1
                    run_end = operands[i]
                elif i + 1 < len(operands) and operands[i + 1] == "TCK":
                    count = int(token)
                    i += 1
                else:
                    raise Fail("RUNTEST operand %s" % token)
                i += 1
            out += bytes([XWAITSTATE, STATES.index(run_state), STATES.index(run_end)]) + struct.pack(">II", count, 0)
        elif keyword == "TRST":
            out += bytes([XTRST, TRST_MODES[operands[0]]])
        elif keyword == "FREQUENCY":
            pass
        else:
            raise Fail("no XSVF form for " + keyword)
    out += bytes([XCOMMENT]) + b"converted for the test\0" + bytes([XCOMPLETE])
    return bytes(out)


if __name__ == "__main__":
    try:
        with open(sys.argv[1], encoding="latin-1") as f:
            xsvf = convert(f.read())
    except Fail as e:
        sys.exit("svf_to_xsvf: %s: %s" % (sys.argv[1], e))
    with open(sys.argv[2], "wb") as f:
        f.write(xsvf)
