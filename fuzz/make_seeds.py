#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/seeds/<target>/.

Usage: fuzz/make_seeds.py BUILD_DIR   (a build with kyrconv and kyrpak)

Hand-made GYM logs, streams and channel codes cover the edges of each
format; the demo song and the streams and modules the programs make from
the logs give the targets real music to start from.  Regression inputs
found by fuzzing live beside them under names beginning "regress-" and are
kept as they are.
"""
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEEDS = os.path.join(ROOT, "fuzz", "seeds")


def gym(commands, fill=0):
    return bytes([fill] * 256) + bytes(commands)


def write(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def gym_seeds():
    seeds = {}
    seeds["empty"] = b""
    seeds["header-only"] = bytes(256)
    # The worked example: waits, frequency pairs, key-on for channel 4, PSG.
    seeds["example"] = gym([0x00, 0x00, 0x00, 0x01, 0xA4, 0x22, 0x01, 0xA0, 0x69, 0x01, 0x28, 0xF4, 0x02,
                            0x30, 0x71, 0x00, 0x01, 0xA4, 0x2A, 0x01, 0xA0, 0x69, 0x00, 0x03, 0x8A, 0x03,
                            0x12, 0x00])
    seeds["cut-port-write"] = gym([0x01, 0x40, 0x11, 0x00, 0x01, 0xA4])
    seeds["cut-psg-write"] = gym([0x01, 0x40, 0x11, 0x00, 0x03])
    seeds["unknown-code"] = gym([0x01, 0x40, 0x11, 0x00, 0x50, 0x01, 0x40, 0x22, 0x00])
    # Channel-3 mode pairs, block 7 overflow, a high byte never followed by its low byte.
    seeds["frequencies"] = gym([0x01, 0xA6, 0x3F, 0x01, 0xA2, 0xFF, 0x01, 0xAC, 0x12, 0x01, 0xA8, 0x34,
                                0x01, 0xA7, 0x05, 0x01, 0xA3, 0x06, 0x00, 0x02, 0xA5, 0x38, 0x00,
                                0x02, 0xA1, 0x00, 0x01, 0xAF, 0x01, 0x00, 0x01, 0xAB, 0x02, 0x00])
    # Key events on both ports, repeated in one frame; registers the converter drops.
    seeds["keys"] = gym([0x01, 0x28, 0xF0, 0x01, 0x28, 0x00, 0x01, 0x28, 0xF5, 0x02, 0x28, 0xF6,
                         0x01, 0x22, 0x08, 0x01, 0x2A, 0x80, 0x01, 0xB4, 0xC0, 0x00, 0x02, 0x28, 0x01, 0x00])
    # PSG: tones, noise with each shift rate, volumes, data bytes without a latch.
    psg = []
    for d in [0x8F, 0x3F, 0x9F, 0xA5, 0x12, 0xB0, 0xC7, 0x01, 0xD3, 0xE0, 0xF0, 0x00, 0xE1, 0x00, 0xE2,
              0x00, 0xE3, 0x05, 0xFF, 0x00, 0xCF, 0x3F, 0xE7, 0x00]:
        psg += [0x03, d] if d != 0x00 else [0x00]
    seeds["psg"] = gym(psg)
    seeds["all-waits"] = gym([0x00] * 40)
    seeds["fill-not-zero"] = gym([0x01, 0x30, 0x71, 0x00, 0x00], fill=0x55)
    with open(os.path.join(ROOT, "demo", "demo.gym"), "rb") as f:
        seeds["demo"] = f.read()
    return seeds


def kyr_seeds():
    seeds = {}
    seeds["single-byte"] = bytes([0xFF])
    seeds["header"] = b"KYRD" + b"title\0author\0\0" + bytes([0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0xFF, 0xFF, 0xFB])
    seeds["header-unterminated"] = b"KYRDab\0c"
    # Loop points, empty-frame runs, chip selects, invalid codes, a write cut off at the end.
    seeds["codes"] = bytes([0xFA, 0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0xFF, 0xFE, 0x03, 0x50, 0x1F,
                            0xFD, 0xA5, 0x12, 0xA1, 0x40, 0x28, 0xF1, 0xFC, 0x31, 0x02, 0xFF, 0x20, 0xB4, 0xF9,
                            0xFA, 0xFF, 0xFE, 0xFF, 0x28, 0x00, 0xFF, 0xFB, 0x40])
    seeds["cut-empty-run"] = bytes([0x28, 0xF0, 0xFF, 0xFE])
    # Small frequency steps (slides), then a phrase played four times (repeat blocks, references).
    slide = []
    low = 0x40
    for step in [1, 3, -2, 15, -16, 20, 1]:
        low = (low + step) & 0xFF
        slide += [0xA0, low, 0xFF]
    phrase = []
    for n in range(16):
        phrase += [0xA4, 0x20 + (n % 3), 0xA0, 0x10 * (n % 5), 0x28, 0xF0, 0x40, n, 0xFF, 0x28, 0x00, 0xFF]
    seeds["slides-and-repeats"] = bytes([0xA4, 0x22, 0xA0, 0x40, 0xFF] + slide + phrase * 4 + [0xFB])
    return seeds


def plain_code_seeds():
    seeds = {}
    end = [0x7F]
    seeds["minimal"] = bytes([0x00, 0x7E, 0xFC] + end)
    # Frequency-only ops with small and large steps, a high byte change, waits.
    ops = [0x00, 0x7E, 0x03, 0x22, 0x69]
    for high, low in [(0x22, 0x6A), (0x22, 0x70), (0x22, 0x60), (0x22, 0x90), (0x23, 0x90), (0x23, 0x8F)]:
        ops += [0x01, high, low]
    ops += [0xE0, 0xFE, 0x80, 0x1F, 0x80, 0x43, 0x22, 0x69, 0x40, 0x02]
    seeds["slides"] = bytes(ops + end)
    # A phrase of 20 ops repeated: repeat blocks, then references to long ops.
    phrase = []
    for n in range(20):
        phrase += [0x85, 0x22, 0x10 + n, 0x40, n, 0x50, 0x1F] if n % 2 else [0xFC]
    seeds["repeats"] = bytes([0x00, 0x7E] + phrase * 3 + [0x05, 0x22, 0x10, 0x40, 0x00] * 5 + end)
    seeds["no-end-mark"] = bytes([0x00, 0x7E, 0x03, 0x22, 0x69])
    seeds["op-cut-short"] = bytes([0x00, 0x7E, 0x07, 0x22])
    # Back-pointing ops already present: malformed for the passes.
    seeds["back-pointers"] = bytes([0x00, 0x7E, 0x03, 0x22, 0x69, 0xFF, 0xFB, 0xBF, 0xFF, 0xF8, 0xD0, 0x02,
                                    0xFF, 0xF0, 0xD0, 0x00, 0x00, 0x00] + end)
    return seeds


def best_parse_seeds():
    """Streams and plain codes for the --best parse: phrases whose inner
    repeats tempt short blocks, runs of one op, and reaches."""
    seeds = {}
    # A phrase with an inner repeat, played four times on channel 0.
    phrase = []
    for n in [0, 1, 2, 0, 1, 2, 3, 4]:
        phrase += [0xA4, 0x20 + n, 0xA0, 0x10 * n, 0x28, 0xF0, 0x40, n, 0xFF, 0x28, 0x00, 0xFF]
    seeds["inner-repeat-stream"] = bytes(phrase * 4 + [0xFB])
    ops = [[0x03, 0x22, n, 0x40, n] for n in range(8)]
    inner = ops[0] + ops[1] + ops[2] + ops[0] + ops[1] + ops[2] + ops[3] + ops[4]
    seeds["inner-repeat-code"] = bytes([0x00, 0x7E] + inner * 3 + [0x7F])
    seeds["one-byte-run"] = bytes([0x00, 0x7E] + [0xE0] * 300 + [0xC3, 0xDD] * 40 + [0x7F])
    # A run holding an op seen before, repeated: a block over a reference.
    seeds["block-over-reference"] = bytes([0x00, 0x7E] + ops[5] + [0xE1] + (ops[6] + ops[5] + ops[7]) * 3 + [0x7F])
    return seeds


def vgm_1612():
    """A VGM 1.50 of a YM2612 and an SN76489: writes on both ports, PSG,
    each kind of wait, a data block with DAC bytes, a loop and a GD3 tag."""
    data = bytes([0x52, 0x28, 0x00, 0x52, 0xA4, 0x22, 0x52, 0xA0, 0x69, 0x53, 0x30, 0x71, 0x52, 0x28, 0xF0,
                  0x50, 0x8F, 0x50, 0x3F, 0x50, 0x90, 0x62,
                  0x67, 0x66, 0x00, 0x04, 0x00, 0x00, 0x00, 0x80, 0x90, 0xA0, 0xB0,
                  0xE0, 0x00, 0x00, 0x00, 0x00, 0x81, 0x82, 0x8F, 0x63,
                  0x61, 0xDF, 0x02, 0x7F, 0x70, 0x52, 0x28, 0x00, 0x62, 0x62, 0x66])
    loop_at = 0x80 + 22  # the first data block
    gd3_strings = ["Song", "", "Game", "", "Genesis", "", "Me", "", "2024", "fuzz seed", ""]
    gd3_body = b"".join(s.encode("utf-16-le") + b"\0\0" for s in gd3_strings)
    gd3 = b"Gd3 " + struct.pack("<II", 0x100, len(gd3_body)) + gd3_body
    header = bytearray(0x80)
    header[0:4] = b"Vgm "
    total = 0x80 + len(data) + len(gd3)
    struct.pack_into("<I", header, 0x04, total - 0x04)
    struct.pack_into("<I", header, 0x08, 0x150)
    struct.pack_into("<I", header, 0x0C, 3579545)
    struct.pack_into("<I", header, 0x14, 0x80 + len(data) - 0x14)
    struct.pack_into("<I", header, 0x18, 735 * 4 + 882 + 735 + 16 + 1 + 2 + 15)
    struct.pack_into("<I", header, 0x1C, loop_at - 0x1C)
    struct.pack_into("<I", header, 0x20, 735 * 3)
    struct.pack_into("<I", header, 0x24, 60)
    struct.pack_into("<I", header, 0x2C, 7670453)
    struct.pack_into("<I", header, 0x34, 0x80 - 0x34)
    return bytes(header) + data + gd3


def text_report_seeds():
    """Songs for text_report: a status byte, then seven fields of a length
    byte and bytes (name, title, author, comment, error, output, passed over)."""
    def song(status, *fields):
        out = bytes([status])
        for f in fields:
            out += bytes([len(f)]) + f
        return out

    latin1 = "café.gym".encode("latin-1")
    shift_jis = "ソニック.gym".encode("shift_jis")
    return {
        "plain": song(0, b"song.gym", b"Title", b"Author", b"Comment", b"", b"song.kyc", b"notes.txt"),
        "latin-1": song(0, latin1, "Olé".encode("latin-1"), b"", b"", b"", latin1[:-4] + b".kyc", latin1),
        "shift-jis": song(0, shift_jis, "ぷよぷよ通".encode("shift_jis"), b"", b"", b"", b"x.kyc", shift_jis),
        "failed-invalid": song(1, b"bad\xff\xfe.gym", b"", b"", b"", b"cannot read 'bad\xff\xfe.gym'", b"", b"\xc3"),
        "overlong-surrogate": song(0, b"over\xc0\xaf.gym", b"sur\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xef\xbf\xbe",
                                   b"", b"<&>\"'.kyc", b"\xe0\x80"),
        "controls": song(2, b"tab\there\x00\x1b[31m.gym", b"\x7f\x85", b"a\nb", b"\r", b"", b"", b"\x01")
                    + song(0, b"second.gym", b"\x81", b"", b"", b"", b"", b""),
        "cut-short": song(0, b"cut.gym", b"\x05ab"),
    }


def run(program, args, cwd):
    subprocess.run([program] + args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)


def module_channel_codes(module):
    offsets = [module[10 + 2 * i] | module[11 + 2 * i] << 8 for i in range(6)]
    ends = offsets[1:] + [len(module)]
    return [module[a:b] for a, b in zip(offsets, ends)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    kyrconv = os.path.join(build, "kyrconv", "kyrconv")
    kyrpak = os.path.join(build, "kyrpak", "kyrpak")

    kyr2vgm = os.path.join(build, "formats", "kyr2vgm")
    for target in ["gym_convert", "kyr_compile", "channel_passes", "module_replay", "formats", "best_parse",
                   "text_report"]:
        folder = os.path.join(SEEDS, target)
        if os.path.isdir(folder):
            for name in os.listdir(folder):
                if not name.startswith("regress-"):
                    os.remove(os.path.join(folder, name))

    gyms = gym_seeds()
    streams = kyr_seeds()
    for name, data in gyms.items():
        write("gym_convert", name, data)
    work = tempfile.mkdtemp(prefix="kyrseeds-")
    try:
        for name, data in gyms.items():
            with open(os.path.join(work, "in.gym"), "wb") as f:
                f.write(data)
            run(kyrconv, ["in.gym"], work)
            with open(os.path.join(work, "out.kyr"), "rb") as f:
                streams["from-" + name] = f.read()
        for name, data in streams.items():
            write("kyr_compile", name, data)
            if name in ("from-demo", "slides-and-repeats", "codes", "header", "from-example"):
                write("best_parse", name, data)
            with open(os.path.join(work, "s.kyr"), "wb") as f:
                f.write(data)
            if os.path.exists(os.path.join(work, "s.kyc")):
                os.remove(os.path.join(work, "s.kyc"))
            try:
                run(kyrpak, ["s.kyr"], work)
            except subprocess.CalledProcessError:
                continue
            with open(os.path.join(work, "s.kyc"), "rb") as f:
                module = f.read()
            if len(module) + len(data) < 16384:
                write("module_replay", name, bytes([len(module) >> 8, len(module) & 0xFF]) + module + data)
            if name in ("from-example", "codes", "header", "slides-and-repeats"):
                write("formats", "stream-" + name, data)
                write("formats", "module-" + name, module)
                for kind, source in (("stream", "s.kyr"), ("module", "s.kyc")):
                    run(kyr2vgm, [source, "s.vgm"], work)
                    with open(os.path.join(work, "s.vgm"), "rb") as f:
                        write("formats", "vgm-of-%s-%s" % (kind, name), f.read())
            if name in ("from-demo", "slides-and-repeats", "codes"):
                for channel, code in enumerate(module_channel_codes(module)):
                    write("channel_passes", "%s-%d" % (name, channel), code)
    finally:
        shutil.rmtree(work)
    for name, data in plain_code_seeds().items():
        write("channel_passes", name, data)
        if name in ("repeats", "slides", "back-pointers"):
            write("best_parse", name, data)
    for name, data in best_parse_seeds().items():
        write("best_parse", name, data)
    write("formats", "vgm-ym2612", vgm_1612())
    write("formats", "vgz-ym2612", gzip.compress(vgm_1612(), mtime=0))
    for name, data in text_report_seeds().items():
        write("text_report", name, data)
    write("module_replay", "too-short", b"\x00")
    write("module_replay", "signature-only", b"\x00\x0a" + b"KYRpak1.12")


if __name__ == "__main__":
    main()
