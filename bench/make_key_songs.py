#!/usr/bin/env python3
"""Short YM2612 VGMs for the listen check of the key options, one per kind
of key write that a module cannot hold as the chip hears it.

  legato.vgm   one FM channel keyed on once per note without a key-off (a
               chip lets the note ring on at each new pitch; a default
               module restarts it): try kyrpak --no-rekey
  partial.vgm  notes keyed on with operator 1 only (28=10), each from
               silence: a default module drops them: try kyrpak
               --partial-keys auto (or on)
  release.vgm  notes keyed on in full, then released operator by operator
               (28=10 keeps operator 1, then 28=00): keyed on, the masks
               restart the notes; auto and off drop them
  held.vgm     notes with a frame between them that keys the channel on and
               off (28=F0 28=00 in one frame): the chip ends that frame
               silent, a module that keys it on holds a note

  bench/make_key_songs.py DIR
  scripts/listen_check.sh --seconds 10 --kyrpak-options "--no-rekey" DIR/legato.vgm
"""
import pathlib
import struct
import sys

NOTES = [644, 723, 811, 859, 964, 1081, 1214, 1081, 964, 859, 811, 723]
WAIT_FRAME = 0x62  # 735 samples


def song(kind: str) -> bytes:
    partial = kind == "partial"
    data = bytearray()
    frames = 0

    def write(reg, value):
        data.extend([0x52, reg, value])

    def wait(count):
        nonlocal frames
        data.extend([WAIT_FRAME] * count)
        frames += count

    write(0x22, 0), write(0x27, 0), write(0x2B, 0)
    write(0xB0, 0x07), write(0xB4, 0xC0)  # algorithm 7, both speakers
    for index, offset in enumerate([0x0, 0x4, 0x8, 0xC]):
        audible = index == 0 if partial else index == 3 or (kind == "release" and index == 0)
        write(0x30 + offset, 0x01)
        write(0x40 + offset, 0x08 if audible else 0x7F)
        write(0x50 + offset, 0x1F), write(0x60 + offset, 0x0A), write(0x70 + offset, 0x06), write(0x80 + offset, 0x3F)
    for n in range(36):
        fnumber = NOTES[n % len(NOTES)]
        write(0xA4, (4 << 3) | (fnumber >> 8)), write(0xA0, fnumber & 0xFF)
        write(0x28, 0x10 if partial else 0xF0)
        if kind == "release":
            wait(6)
            write(0x28, 0x10)
            wait(6)
            write(0x28, 0x00)
            wait(4)
        elif kind == "held":
            wait(8)
            write(0x28, 0x00)
            wait(2)
            write(0x28, 0xF0), write(0x28, 0x00)
            wait(6)
        elif partial or n % 6 == 5:
            wait(12)
            write(0x28, 0x00)
            wait(4)
        else:
            wait(16)
    data.append(0x66)
    header = bytearray(0x40)
    header[0:4] = b"Vgm "
    struct.pack_into("<I", header, 0x04, 0x40 + len(data) - 4)
    struct.pack_into("<I", header, 0x08, 0x150)
    struct.pack_into("<I", header, 0x18, frames * 735)
    struct.pack_into("<I", header, 0x2C, 7670453)
    struct.pack_into("<I", header, 0x34, 0x40 - 0x34)
    return bytes(header + data)


def main() -> None:
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for kind in ("legato", "partial", "release", "held"):
        (folder / f"{kind}.vgm").write_bytes(song(kind))


if __name__ == "__main__":
    main()
