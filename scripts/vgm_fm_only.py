#!/usr/bin/env python3
"""Silences the SSG part of a VGM that kyr2vgm wrote from a stream, so that
it can be compared with the module's VGM (which has no SSG part).

Usage: vgm_fm_only.py STREAM.vgm OUT.vgm

Every SSG write (0x55 or 0xA5 to a register 0x00-0x0F) becomes a write of
0x3F to the mixer (0x07): every tone and noise off. The writes keep their
length, so the loop and GD3 offsets stay right."""
import struct
import sys

SSG_LAST_REGISTER = 0x0F
MIXER, ALL_OFF = 0x07, 0x3F


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = bytearray(open(sys.argv[1], "rb").read())
    if data[:4] != b"Vgm ":
        sys.exit(f"{sys.argv[1]}: not a VGM")
    pos = 0x34 + struct.unpack_from("<I", data, 0x34)[0]
    while pos < len(data):
        code = data[pos]
        if code in (0x55, 0xA5):
            if data[pos + 1] <= SSG_LAST_REGISTER:
                data[pos + 1], data[pos + 2] = MIXER, ALL_OFF
            pos += 3
        elif code == 0x62:
            pos += 1
        elif code == 0x66:
            break
        else:
            sys.exit(f"{sys.argv[1]}: command 0x{code:02X} at 0x{pos:X} is not one kyr2vgm writes")
    open(sys.argv[2], "wb").write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
