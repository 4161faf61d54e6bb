#!/usr/bin/env python3
"""Frames where a module's key state differs from its stream's.

Usage:
  key_state_compare.py STREAM.vgm MODULE.vgm [RENDERED_FRAMES]

Both VGMs as kyr2vgm writes them (two YM2203s, writes 0x55 and 0xA5, frames
of 735 samples). For each of the six FM channels the key register's last
write in each frame tells whether the channel ends the frame keyed on (any
operator) or off; the module's frame k + 1 plays the stream's frame k (the
module's leading empty frame). Prints one line: how many stream frames end
with a channel keyed differently in the module, per channel with the first
such stream frame, and how many of them lie in the first RENDERED_FRAMES
frames when given. A partial mask that the module drops or keys on in full
counts only where one side is silent and the other sounds."""
import struct
import sys

SAMPLES_PER_FRAME = 735
KEY_REGISTER = 0x28
CHIP_WRITES = {0x55: 0, 0xA5: 1}  # YM2203 chip 0 and chip 1

# Operand bytes of the VGM commands that are neither waits nor chip 0/1 writes.
def operand_count(command):
    if 0x30 <= command <= 0x3F or command in (0x4F, 0x50, 0x94):
        return 1
    if 0x40 <= command <= 0x5F or 0xA0 <= command <= 0xBF:
        return 2
    if 0xC0 <= command <= 0xDF:
        return 3
    if 0xE0 <= command <= 0xFF or command in (0x90, 0x91, 0x95):
        return 4
    if command == 0x92:
        return 5
    if command == 0x93:
        return 10
    if 0x80 <= command <= 0x8F:
        return 0
    return None


def key_states(path):
    """The six channels' key masks at the end of every frame."""
    data = open(path, "rb").read()
    if data[:4] != b"Vgm ":
        sys.exit(f"{path}: not a VGM file")
    offset = struct.unpack_from("<I", data, 0x34)[0] if len(data) >= 0x38 else 0
    pos = 0x34 + offset if offset else 0x40
    masks = [0] * 6
    frames = []
    samples = 0

    def advance(count):
        nonlocal samples
        before = samples // SAMPLES_PER_FRAME
        samples += count
        frames.extend([tuple(masks)] * (samples // SAMPLES_PER_FRAME - before))

    while pos < len(data):
        command = data[pos]
        if command == 0x66:
            break
        if command in CHIP_WRITES and pos + 2 < len(data):
            register, value = data[pos + 1], data[pos + 2]
            if register == KEY_REGISTER and (value & 3) != 3:
                masks[CHIP_WRITES[command] * 3 + (value & 3)] = value >> 4
            pos += 3
        elif command == 0x61 and pos + 2 < len(data):
            advance(data[pos + 1] | data[pos + 2] << 8)
            pos += 3
        elif command == 0x62:
            advance(735)
            pos += 1
        elif command == 0x63:
            advance(882)
            pos += 1
        elif 0x70 <= command <= 0x7F:
            advance(command - 0x6F)
            pos += 1
        elif command == 0x67 and pos + 6 < len(data):
            pos += 7 + struct.unpack_from("<I", data, pos + 3)[0]
        else:
            count = operand_count(command)
            if count is None:
                sys.exit(f"{path}: unknown VGM command 0x{command:02X} at byte {pos}")
            pos += 1 + count
    if samples % SAMPLES_PER_FRAME:
        frames.append(tuple(masks))
    return frames


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    stream = key_states(sys.argv[1])
    module = key_states(sys.argv[2])[1:]  # module frame k + 1 is stream frame k
    rendered = int(sys.argv[3]) if len(sys.argv) == 4 else None
    frames = min(len(stream), len(module))
    counts = [0] * 6
    first = [None] * 6
    differing = 0
    in_render = 0
    for frame in range(frames):
        differs = False
        for channel in range(6):
            if (stream[frame][channel] != 0) != (module[frame][channel] != 0):
                counts[channel] += 1
                if first[channel] is None:
                    first[channel] = frame
                differs = True
        if differs:
            differing += 1
            if rendered is not None and frame < rendered:
                in_render += 1
    text = f"key state differs in {differing} of {frames} frames"
    channels = ", ".join(f"ch {c}: {counts[c]} from frame {first[c]}" for c in range(6) if counts[c])
    if channels:
        text += f" ({channels})"
    if rendered is not None:
        text += f", {in_render} in the first {min(rendered, frames)}"
    if len(stream) != len(module):
        text += f"; the stream has {len(stream)} frames, the module {len(module)} after its leading one"
    print(text)


if __name__ == "__main__":
    main()
