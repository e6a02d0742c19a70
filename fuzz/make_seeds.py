#!/usr/bin/env python3
"""Writes the fuzz targets' seed folders (OUT/<target>/) from the repository's test corpus and
from small inputs that reach each reader's branches. fuzz/run_fuzzers.sh runs it into the fuzz
build before every run, so the seeds always follow the corpus and none is kept in the repository.
    usage: make_seeds.py OUT"""
import pathlib
import shutil
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SEEDS = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "fuzz" / "seeds").resolve()
CORPUS = ROOT / "tests" / "corpus"

# Seeds above this size slow every mutation of the fuzzer down; the readers' loops are the
# same for a small file.
MAX_SEED = 64 * 1024


def fresh(target):
    folder = SEEDS / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


# ---- SVF player: two option bytes, then the program (see svf_player_fuzz.cpp) -------------
RETRY_LOOPBACK = bytes([0x01, 0x03])        # Retry, TCK pulses, TDO = TDI
RETRY_NOISE_LOG = bytes([0x0B, 0x02])       # Retry, TCK pulses, logging, noisy TDO
STOP_MICRO_LINK = bytes([0x00, 0xA0])       # Stop, microseconds, the link lost after 4 calls
CORVEX2_ZEROS = bytes([0x47, 0x00])         # Retry, microseconds, show retries, Corvex2

SVF_SNIPPETS = {
    "scans": b"""! header, trailer and data
HDR 8 TDI(A5) TDO(A5) MASK(FF);
HIR 4 TDI(F);
TDR 3 TDI(7) SMASK(7);
TIR 0;
SIR 5 TDI(01) TDO(01) MASK(1F);
SDR 32 TDI(12345678) TDO(12345678) MASK(FFFFFFFF) SMASK(FFFFFFFF);
SDR 12000 TDI(0);
ENDDR DRPAUSE;
ENDIR IRPAUSE;
SDR 1;
SIR 1 TDI(1);
""",
    "runtest": b"""RUNTEST 1000 TCK;
RUNTEST IDLE 5000 TCK 1.0E-3 SEC MAXIMUM 2 SEC ENDSTATE DRPAUSE;
RUNTEST DRPAUSE 2 TCK ENDSTATE IRPAUSE;
RUNTEST 1.5E-2 SEC;
RUNTEST SCK 10;
RUNTEST -1 TCK;
SDR 8 TDI(00) TDO(FF);
""",
    "loops": b"""LOOP 3
STATE RESET IDLE;
LOOP 2
SDR 8 TDI(0F) TDO(0F);
END_LOOP
END_LOOP
LOOP TO_ESC
RUNTEST 10 TCK;
END_LOOP
!LOOP 2
!END_LOOP
END_LOOP
""",
    "prompts": b"""USER_PROMPT "Insert the board"
USER_QUERY "Continue?"
!USER_QUERY "from behind a bang"
TRST ON;
TRST OFF;
TRST Z;
TRST ABSENT;
STATE IRPAUSE DRSHIFT DRPAUSE IDLE;
FREQUENCY 1E6 HZ;
PIO (HLUDXZ);
PIOMAP (IN A OUT B);
END;
SDR 8 TDI(00);
""",
    "retries": b"""RUNTEST 100 TCK;
SDR 16 TDI(FFFF) TDO(1234) MASK(00FF);
SDR 16 TDI(1234) TDO(1234);
""",
    "bad": b"""SDR 0;
SDR 2088961 TDI(0);
HDR 8001;
SDR 8 TDI(0G);
SDR 8 TDI(00;
ENDDR SHIFT;
LOOP 0
END_LOOP
END_LOOP
BOGUS 1 2 3;
// comment
SDR $10 TDI(FFFF) TDO(FFFF);
SIR 0x8 TDI(FF);
""",
}


def svf_player():
    out = fresh("svf_player")
    for path in sorted((CORPUS / "svf").glob("*")):
        data = path.read_bytes()
        if len(data) <= MAX_SEED:
            (out / path.name).write_bytes(RETRY_LOOPBACK + data)
    for name, text in SVF_SNIPPETS.items():
        (out / f"{name}.svf").write_bytes(RETRY_LOOPBACK + text)
        (out / f"{name}-noise-log.svf").write_bytes(RETRY_NOISE_LOG + text)
        (out / f"{name}-stop-link.svf").write_bytes(STOP_MICRO_LINK + text)
        (out / f"{name}-corvex2.svf").write_bytes(CORVEX2_ZEROS + text)


# ---- JAM/STAPL action lister ----------------------------------------------------------------
# ---- XSVF player: one option byte, then the program (see xsvf_player_fuzz.cpp) -------------
XSVF_TCK_1MHZ = bytes([0x0B])               # TCK pulses, "1.0 Mhz.", no Device
XSVF_MICRO = bytes([0x00])                  # microseconds, "6 Mhz.", no Device
XSVF_ZEROS = bytes([0x2B])                  # TCK pulses, "1.0 Mhz.", the stand-in returning zeros
XSVF_NOISE = bytes([0x40])                  # microseconds, "6 Mhz.", noise
XSVF_LOOPBACK = bytes([0x6B])               # TCK pulses, "1.0 Mhz.", TDI looped back

# Whole inputs, option byte first, that once ran for hours in one retry series (XREPEAT 138,
# XRUNTEST 10,616,932 us, each pause a quarter longer): Abort must reach them.
XSVF_LONG_SERIES = {
    "long-series-a": bytes.fromhex("0b02080108000000 2001ffffffff078a 0400a20064090000 829306e5e0930300 00000002"),
    "long-series-b": bytes.fromhex(
        "0b02080108000000 2001ffffffff078a 0400a20064090000 829306e5e0930300 000000ffffffffff ffff0a02"),
}


def be32(value):
    return struct.pack(">I", value)


XSVF_SNIPPETS = {
    # XSIR, XSDRSIZE, XTDOMASK, XREPEAT, XRUNTEST, XSDRTDO, XSDR, XCOMPLETE
    "scans": bytes([0x02, 8, 0x01, 0x08]) + be32(32) + bytes([0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 2, 0x04])
    + be32(100) + bytes([0x09]) + bytes(4) + bytes([0x06, 0xE5, 0xE0, 0x93, 0x03]) + bytes(4) + bytes([0x00]),
    # XSIR2, XENDIR, XENDDR, XSTATE path, XWAIT, XWAITSTATE, XTRST, XCOMMENT
    "states": bytes([0x15, 0x00, 12, 0x0F, 0xFF, 0x13, 1, 0x14, 1, 0x12, 0, 0x12, 1, 0x12, 2, 0x12, 3, 0x12, 4])
    + bytes([0x17, 1, 6]) + be32(1000) + bytes([0x18, 1, 1]) + be32(20) + be32(5)
    + bytes([0x1C, 0, 0x1C, 1, 0x1C, 3, 0x16]) + b"a comment\0",
    # XSETSDRMASKS, XSDRINC, the block forms with and without TDO
    "blocks": bytes([0x08]) + be32(16) + bytes([0x0A, 0xFF, 0x00, 0x00, 0xFF, 0x0B, 0x00, 0x10, 3, 1, 2, 3])
    + bytes([0x0C, 1, 2, 0x0D, 3, 4, 0x0E, 5, 6, 0x0F, 1, 2, 1, 2, 0x10, 3, 4, 3, 4, 0x11, 5, 6, 5, 6]),
    # faults: a length beyond the file, XSDRSIZE 0, a state above 15, an unknown byte
    "beyond": bytes([0x08]) + be32(64) + bytes([0x03, 0x12]),
    "size0": bytes([0x08]) + be32(0),
    "state16": bytes([0x12, 16]),
    "unknown": bytes([0x19, 0x00]),
}


def xsvf_player():
    out = fresh("xsvf_player")
    for path in sorted((CORPUS / "svf").glob("*.xsvf")):
        for tag, flags in (("tck", XSVF_TCK_1MHZ), ("us", XSVF_MICRO)):
            (out / f"{path.name}.{tag}").write_bytes(flags + path.read_bytes())
    for name, program in XSVF_SNIPPETS.items():
        (out / name).write_bytes(XSVF_TCK_1MHZ + program)
        for tag, flags in (("zeros", XSVF_ZEROS), ("noise", XSVF_NOISE), ("loopback", XSVF_LOOPBACK)):
            (out / f"{name}-{tag}").write_bytes(flags + program)
    for name, data in XSVF_LONG_SERIES.items():
        (out / name).write_bytes(data)


def jam_actions():
    out = fresh("jam_actions")
    for path in sorted((CORPUS / "jam").glob("*")):
        data = path.read_bytes()
        if len(data) <= MAX_SEED:
            (out / path.name).write_bytes(data)
    (out / "actions.jam").write_bytes(
        b"NOTE \"x\" \"y\";\r\n  ACTION PROGRAM = DO_ERASE, DO_PROGRAM;\r\n"
        b"\taction\tverify;\n ACTI\n ACTIONS\rACTION \x01 x\x7f\nACTION" + b"A" * 300 + b"\n")


# ---- JAM/STAPL player: one option byte, then the program (see stapl_player_fuzz.cpp) -------
STAPL_PROGRAMS = {
    "language.stp": b"NOTE \"STAPL_VERSION\" \"1\";\nACTION RUN = MAIN, EXTRA OPTIONAL;\n"
                    b"DATA D;\nINTEGER N = 3;\nBOOLEAN B[16] = $00FF;\nINTEGER L[2] = 5, 6;\nENDDATA;\n"
                    b"PROCEDURE MAIN USES D, EXTRA;\nINTEGER I;\nFOR I = N TO 0 STEP -1;\nPUSH I * 2;\nNEXT I;\n"
                    b"POP N;\nB[11..4] = B[7..0];\nIF INT(B[3..0]) == 15 THEN CALL EXTRA;\n"
                    b"PRINT \"n=\", N, CHR$(65), L[1] << 31;\nEXPORT \"B\", B[];\nEXIT N % 7;\nENDPROC;\n"
                    b"PROCEDURE EXTRA;\nAGAIN: N = N - 1;\nIF N > 0 THEN GOTO AGAIN;\nENDPROC;\nCRC ABCD;\n",
    "scans.stp": b"ACTION RUN = MAIN;\nPROCEDURE MAIN;\nBOOLEAN C[32];\nBOOLEAN OK;\nIRSTOP IRPAUSE;\n"
                 b"PREIR 2;\nPOSTDR 3, #101;\nSTATE RESET IDLE;\nIRSCAN 10, $006;\n"
                 b"DRSCAN 32, $FFFFFFFF, CAPTURE C[], COMPARE $020F20DD, $0FFFFFFF, OK;\n"
                 b"WAIT IDLE, 5 CYCLES, 20 USEC, IRPAUSE;\nFREQUENCY 1000000;\nPRINT OK;\nENDPROC;\n",
    "jam1.jam": b"BOOLEAN I[10] = BIN 1001101000;\nBOOLEAN D[32];\nINTEGER A[3] = 1, 2, 3;\nPADDING 1, 2, 3, 4;\n"
                b"LET I[0..9] = 071;\nIRSCAN 10, I[0..9];\nDRSCAN 32, HEX FFFFFFFF, CAPTURE D[0..31];\n"
                b"CALL SUB;\nPRINT INT(D[0..15]);\nEXIT 0;\nSUB: LET A[0] = A[2] / A[1];\nRETURN;\n",
}


def stapl_player():
    out = fresh("stapl_player")
    for path in sorted((CORPUS / "jam").glob("*")):
        data = path.read_bytes()
        if len(data) <= MAX_SEED:
            (out / path.name).write_bytes(b"\x00" + data)
    for options, (name, program) in zip((0x00, 0x01, 0x12), STAPL_PROGRAMS.items()):
        (out / name).write_bytes(bytes([options]) + program)

# ---- Compressed arrays and file checks: a window byte (bit 0: lifted), then the text -------
def compressed_texts(data):
    """The text after `@` or `ACA` of every compressed Boolean array declaration, up to its `;`."""
    texts = []
    for marker, lifted in ((b"] = @", 0), (b"] = ACA", 1)):
        at = data.find(marker)
        while at >= 0:
            start = at + len(marker)
            end = data.find(b";", start)
            texts.append((lifted, data[start:end + 1]))
            at = data.find(marker, end)
    return texts


def encode_compressed(fields):
    """(value, bit count) fields in the encoding: least significant bit first, six to a character."""
    digits = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_@"
    bits = [value >> i & 1 for value, count in fields for i in range(count)]
    return bytes(digits[sum(b << k for k, b in enumerate(bits[i:i + 6]))] for i in range(0, len(bits), 6))


def stapl_decode():
    out = fresh("stapl_decode")
    for path in sorted((CORPUS / "jam").glob("*")):
        data = path.read_bytes()
        if len(data) <= MAX_SEED:
            (out / path.name).write_bytes(b"\x00" + data[:MAX_SEED - 1])
        for i, (lifted, text) in enumerate(compressed_texts(data)):
            # A long array's start: the fuzzer works on its tokens, and its end is cut off.
            (out / f"{path.name}.{i}").write_bytes(bytes([lifted]) + text[:MAX_SEED - 1])
    # 9 bytes: the literal 1 2 3, then a copy of 6 from 1 back (two offset bits).
    copies = encode_compressed([(9, 32), (0, 1), (1, 8), (2, 8), (3, 8), (1, 1), (1, 2), (6, 8)])
    (out / "copies").write_bytes(b"\x00" + copies + b";")
    (out / "blanks").write_bytes(b"\x01 " + b"\r\n\t".join(copies[i:i + 3] for i in range(0, len(copies), 3)) + b" ;")


# ---- Simulated adapter configuration ------------------------------------------------------
def sim_config():
    out = fresh("sim_config")
    (out / "readme.conf").write_bytes(
        b"# a chain of three\ndevice = plain ir=5 idcode=0x0C0FFEE1\ndevice = memory idcode=0x1A5E5A01\n"
        b"device = plain ir=4 idcode=none\ntrace = sim-trace.txt\nfail_link_after = 0\nflip_tdo_scans = 0\n")
    (out / "faults.conf").write_bytes(b"fail_link_after = 5\r\nflip_tdo_scans = 0x10\r\n\r\n  # x\n")
    (out / "bad.conf").write_bytes(b"device = plain ir=33\n")
    (out / "many.conf").write_bytes(b"".join(b"device = plain ir=%d\n" % (2 + i) for i in range(17)))
    (out / "memory.conf").write_bytes(b"device = memory ir=8 idcode=3\ndevice=plain ir=32 idcode=4294967295\n")


# ---- Settings file -----------------------------------------------------------------------
def settings():
    out = fresh("settings")
    (out / "tapsmith.INI").write_bytes(
        b"[Application]\r\nPage=2\r\nFile Type=0\r\nText Report=1\r\n[SVF_Player]\r\nFile Format=0\r\n"
        b"Logging=0\r\nSyntax Check=1\r\nExecute=1\r\nFilename=/boards/a b.svf\r\nOn Error=1\r\n"
        b"Error Retry=10\r\nShow Retry=0\r\nXSVF Runtest=1\r\n[Target Connection]\r\nDevice=1\r\n"
        b"Port=15\r\nTCK=7\r\n")
    (out / "odd.ini").write_bytes(
        b"; comment\n[svf_player]\nSYNTAX CHECK=0\nExecute=yes\nLogging=7\n[Target Connection]\n"
        b"Device=-1\nPort=x\nTCK= +3 \n[Mine]\nkeep=me\n")
    (out / "empty.ini").write_bytes(b"")


# ---- Library file version ----------------------------------------------------------------
def put(buffer, at, value, width, big):
    if len(buffer) < at + width:
        buffer.extend(bytes(at + width - len(buffer)))
    buffer[at:at + width] = value.to_bytes(width, "big" if big else "little")


def note(owner, kind, desc, big):
    n = bytearray()
    put(n, 0, len(owner) + 1, 4, big)
    put(n, 4, len(desc), 4, big)
    put(n, 8, kind, 4, big)
    n += owner + b"\0"
    while len(n) % 4:
        n += b"\0"
    n += desc
    while len(n) % 4:
        n += b"\0"
    return bytes(n)


def elf_image(notes, is64, big, by_segment=False):
    header = 64 if is64 else 52
    b = bytearray(header)
    b[0:4] = b"\x7fELF"
    b[4] = 2 if is64 else 1
    b[5] = 2 if big else 1
    b[6] = 1
    b += notes
    while len(b) % 8:
        b += b"\0"
    table = len(b)
    if by_segment:
        entry = 56 if is64 else 32
        b += bytes(entry)
        put(b, table, 4, 4, big)
        put(b, table + (8 if is64 else 4), header, 8 if is64 else 4, big)
        put(b, table + (32 if is64 else 16), len(notes), 8 if is64 else 4, big)
        put(b, 32 if is64 else 28, table, 8 if is64 else 4, big)
        put(b, 54 if is64 else 42, entry, 2, big)
        put(b, 56 if is64 else 44, 1, 2, big)
        return bytes(b)
    entry = 64 if is64 else 40
    b += bytes(2 * entry)
    s = table + entry
    put(b, s + 4, 7, 4, big)
    put(b, s + (24 if is64 else 16), header, 8 if is64 else 4, big)
    put(b, s + (32 if is64 else 20), len(notes), 8 if is64 else 4, big)
    put(b, s + (48 if is64 else 32), 4, 8 if is64 else 4, big)
    put(b, 40 if is64 else 32, table, 8 if is64 else 4, big)
    put(b, 58 if is64 else 46, entry, 2, big)
    put(b, 60 if is64 else 48, 2, 2, big)
    return bytes(b)


def file_version():
    out = fresh("file_version")
    json = b'{"type":"tapsmith-sim","name":"cvxlink","version":"2.0.0.1"}'
    for is64 in (True, False):
        for big in (False, True):
            tag = f"elf{64 if is64 else 32}{'be' if big else 'le'}"
            notes = note(b"GNU", 3, b"\x01" * 20, big) + note(b"FDO", 0xCAFE1A7E, json, big)
            (out / f"{tag}-section").write_bytes(elf_image(notes, is64, big))
            (out / f"{tag}-segment").write_bytes(elf_image(notes, is64, big, by_segment=True))
    (out / "escaped-json").write_bytes(elf_image(
        note(b"FDO", 0xCAFE1A7E, b'{"a":"\\"version\\"","b":[1,{"c":null}],"version":"1.9"}', False), True, False))
    (out / "not-elf").write_bytes(b"#!/bin/sh\n")


def pe_image(most, least):
    """A 64-bit PE file with one section, .rsrc, holding a version resource."""
    b = bytearray(0x400)
    pe, optional, raw, rva = 0x40, 0x58, 0x200, 0x1000
    put(b, 0, 0x5A4D, 2, False)
    put(b, 0x3C, pe, 4, False)
    put(b, pe, 0x4550, 4, False)
    put(b, pe + 4, 0x8664, 2, False)
    put(b, pe + 6, 1, 2, False)
    put(b, pe + 20, 240, 2, False)
    put(b, optional, 0x20B, 2, False)
    put(b, optional + 108, 16, 4, False)
    put(b, optional + 128, rva, 4, False)
    put(b, optional + 132, 180, 4, False)
    section = optional + 240
    b[section:section + 5] = b".rsrc"
    for offset, value in ((8, 0x200), (12, rva), (16, 0x200), (20, raw)):
        put(b, section + offset, value, 4, False)
    for directory, entry_id, target in ((0, 16, 0x80000018), (24, 1, 0x80000030), (48, 0x409, 72)):
        put(b, raw + directory + 14, 1, 2, False)
        put(b, raw + directory + 16, entry_id, 4, False)
        put(b, raw + directory + 20, target, 4, False)
    put(b, raw + 72, rva + 88, 4, False)
    put(b, raw + 76, 92, 4, False)
    info = raw + 88
    put(b, info, 92, 2, False)
    put(b, info + 2, 52, 2, False)
    b[info + 6:info + 38] = "VS_VERSION_INFO\0".encode("utf-16-le")
    for offset, value in ((40, 0xFEEF04BD), (44, 0x10000), (48, most), (52, least)):
        put(b, info + offset, value, 4, False)
    return bytes(b)


def pe_version():
    out = fresh("pe_version")
    (out / "version-2.0.0.1").write_bytes(pe_image(0x00020000, 1))
    (out / "truncated").write_bytes(pe_image(0x00020000, 1)[:0x260])
    (out / "mz-only").write_bytes(b"MZ")


# ---- Station file and --serial-pattern ---------------------------------------------------
def station_file():
    out = fresh("station_file")
    (out / "station.ini").write_bytes(
        b"; bench 4\n[station]\ntimeout = 120\n\n[slot left]\ndevice = FTDI\nserial = FT4AB7X2\n"
        b"[slot right]\ndevice = FTDI\nusb_path = 1-4.2\n[slot sim]\ndevice = Network\n"
        b"target = rbb:127.0.0.1:9824\nport = 0\n")
    (out / "twice.ini").write_bytes(b"[slot a]\ndevice = x\n[slot A]\ndevice = y\ndevice = z\n")
    (out / "crlf.ini").write_bytes(b"\xef\xbb\xbf[slot a]\r\n# c\r\ndevice=network\r\nno equals\r\n")


def serial_pattern():
    out = fresh("serial_pattern")
    (out / "digits").write_bytes(b"SN-[0-9]{5}\nSN-00417\nSN-0041\n")
    (out / "nested").write_bytes(b"(a+)+$\n" + b"a" * 31 + b"!\n" + b"a" * 31 + b"\n")
    (out / "classes").write_bytes(b"(?:[^a-f\\d]|\\x41.|x*?y?){2,7}|^\\w+\\s?$\nAB\ngg\nword \n")
    (out / "refused").write_bytes(b"(a)\\1(?=b)\\b\nab\n")


# ---- The links' far sides: the bytes a server or probe sends ------------------------------
def xvc_answers():
    out = fresh("xvc_answers")
    settck = struct.pack("<I", 1000)
    (out / "session").write_bytes(b"xvcServer_v1.0:2048\n" + settck + bytes(range(256)) * 12)
    (out / "tiny-vectors").write_bytes(b"xvcServer_v1.0:2\r\n" + settck + b"\x01" * 1400)
    (out / "crlf-large").write_bytes(b"xvcServer_v1.0:4294967295\r\n" + settck + b"\xff" * 3000)
    (out / "unasked").write_bytes(b"xvcServer_v1.0:64\nextra")
    (out / "stranger").write_bytes(b"SSH-2.0-OpenSSH\r\n")
    (out / "long-line").write_bytes(b"xvcServer_v1.0:" + b"9" * 80 + b"\n")


def remote_bitbang_answers():
    out = fresh("remote_bitbang_answers")
    (out / "session").write_bytes(b"01" * 4600)
    (out / "short").write_bytes(b"0110")
    (out / "bad-byte").write_bytes(b"0101R\x1b[2J")


DAP_START = [bytes([0x00, 1, 0x03]), bytes([0x00, 2, 0x00, 0x02]), bytes([0x00, 1, 4]), bytes([0x02, 0x02]),
             bytes([0x11, 0x00])]


def dap_session(answers, tcp):
    if not tcp:
        return b"\x01" + b"".join(bytes([len(a)]) + a for a in answers)
    return b"\x00" + b"".join(struct.pack("<IHBB", 0x00504144, len(a), 2, 0) + a for a in answers)


def dap_answers():
    out = fresh("dap_answers")
    sequences = [bytes([0x14, 0x00]) + bytes(range(i, i + 62)) for i in range(0, 120, 4)]
    for tcp in (True, False):
        kind = "tcp" if tcp else "usb"
        (out / f"{kind}-session").write_bytes(dap_session(DAP_START + sequences + [bytes([0x10, 0x00])] * 2, tcp))
        (out / f"{kind}-swd-only").write_bytes(dap_session([bytes([0x00, 1, 0x01])], tcp))
        (out / f"{kind}-dap-error").write_bytes(dap_session(DAP_START[:4] + [bytes([0x11, 0xFF])], tcp))
        (out / f"{kind}-invalid").write_bytes(dap_session([bytes([0xFF])], tcp))
    (out / "tcp-huge").write_bytes(b"\x00" + struct.pack("<IHBB", 0x00504144, 0xFFFF, 2, 0))
    (out / "tcp-wrong-type").write_bytes(b"\x00" + struct.pack("<IHBB", 0x00504144, 3, 1, 0) + bytes([0, 1, 2]))


# ---- Configuration texts ------------------------------------------------------------------
def config_texts():
    seeds = {
        "ftdi_config": {
            "olimex": b"# Olimex ARM-USB-TINY-H\nvid_pid = 15ba:002a\ninterface = A\n"
                      b"layout = 0x0c08 0x0f1b\ntrst = 0x0100\nsrst = oe=0x0200\n",
            "product": b"vid_pid=0403:6010\r\nproduct = Dual RS232\r\nserial = FT1\r\nusb_path = 1-4.2\r\n",
            "bad": b"layout = 1 2 3\ntrst = 0x0001\ninterface = E\n\x1b]0;key\x07 = 1\n",
        },
        "usbblaster_config": {
            "serial": b"vid_pid = 09fb:6001\nserial = 91d28408\nusb_path = 3-1\n",
            "bad": b"vid_pid = 09fb\nno equals\nserial =\n",
        },
        "cmsis_dap_config": {
            "serial": b"# the MCU-Link\nvid_pid = 1fc9:0143\nserial = ML7\n",
            "path": b"usb_path = 2-1.4\n\n  # blank\n",
            "bad": b"usb_path = 2-\nspeed = 4\n",
        },
        "devices_conf": {
            "parts": b"# IDCODE MASK IRLEN NAME\n0x020A20DD 0x0FFFFFFF 10 MAX II EPM570 # a comment\n"
                     b"0x4BA00477 0xFFFFFFFF 4 ARM Cortex-M DAP\n7 0 2 Catch-all#not a comment\n",
            "bad": b"0x020A20DD 0x0FFFFFFF 1 Short IR\n0x2 0xFF 8 Even\n0x1 0xFF 8\n",
            "escape": b"0x1 0xFFFFFFFF 8 \x1b[31mRed\x1b[0m part\r\n",
        },
        "network_target": {
            "xvc": b"xvc:127.0.0.1:2542", "rbb": b"rbb:[::1]:9824", "dap": b"127.0.0.1:4441",
            "zero": b"xvc:host:0", "brackets": b"rbb:[127.0.0.1]:65535", "bad": b"xvc:::1:80",
        },
        "chain_description": {
            "three": b"8,10,6", "one": b"2", "long": b",".join([b"64"] * 64), "many": b",".join([b"2"] * 65),
            "bad": b"8,,10", "sign": b"+8,-1,0x10",
        },
    }
    for target, files in seeds.items():
        out = fresh(target)
        for name, text in files.items():
            (out / name).write_bytes(text)


def command_line():
    out = fresh("command_line")
    lines = {
        "play": [b"--device", b"network", b"--target", b"xvc:127.0.0.1:2542", b"--tck", b"1 Mhz.", b"board.svf"],
        "chain": [b"--chain", b"8,10,6", b"--tap", b"1", b"--no-preflight", b"--result", b"r.json", b"f.xsvf"],
        "settings": [b"--serial", b"--settings=evil.INI", b"--settings", b"own.INI", b"--detect"],
        "station": [b"--station", b"bench.ini", b"--serials", b"--serial-pattern", b"SN-[0-9]+", b"f.svf"],
        "picked": [b"\x80", b"x", b"\x83", b"\x84", b"1", b"\x9e", b"f.svf"],
        "bad": [b"--tck=7 Mhz.", b"-x", b"--", b"--help"],
    }
    for name, args in lines.items():
        (out / name).write_bytes(b"\0".join(args))


if __name__ == "__main__":
    svf_player()
    xsvf_player()
    jam_actions()
    stapl_decode()
    stapl_player()
    sim_config()
    settings()
    file_version()
    pe_version()
    station_file()
    serial_pattern()
    xvc_answers()
    remote_bitbang_answers()
    dap_answers()
    config_texts()
    command_line()
