#!/usr/bin/env python3
"""Compares two renders of one tune (WAV, 16-bit PCM): the pitch offset of
their long-term spectra in cents, and whether their chroma (pitch classes
over time) agree at their own pitch rather than transposed.

Usage: pitch_compare.py ORIGINAL.wav RENDER.wav [--max-cents N]
Exit status 0 when the render plays the original's tune at its pitch."""
import cmath
import math
import struct
import sys
import wave

DECIMATE = 4          # 48 kHz -> 12 kHz
WINDOW = 8192
HOP = 4096
LOW_HZ, HIGH_HZ = 150.0, 3000.0
CENTS_PER_BIN = 5


def read_mono(path):
    with wave.open(path) as w:
        n, ch, width, rate = w.getnframes(), w.getnchannels(), w.getsampwidth(), w.getframerate()
        if width != 2:
            sys.exit(f"{path}: 16-bit PCM expected")
        raw = w.readframes(n)
    samples = struct.unpack(f"<{n * ch}h", raw)
    mono = [sum(samples[i * ch:(i + 1) * ch]) / ch for i in range(n)]
    # Average groups of samples: a crude low-pass before dropping the rate.
    out = [sum(mono[i:i + DECIMATE]) / DECIMATE for i in range(0, len(mono) - DECIMATE + 1, DECIMATE)]
    return out, rate / DECIMATE


def fft(values):
    n = len(values)
    a = [complex(v) for v in values]
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        half = size // 2
        for start in range(0, n, size):
            w = 1 + 0j
            for k in range(start, start + half):
                t = w * a[k + half]
                a[k + half] = a[k] - t
                a[k] += t
                w *= step
        size *= 2
    return a


def spectra(samples, rate):
    """Per window: a histogram of spectral peaks on a cents axis (peak
    frequencies refined by parabolic interpolation), and a 12-bin chroma."""
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / WINDOW) for i in range(WINDOW)]
    bins = int(1200 * math.log2(HIGH_HZ / LOW_HZ) / CENTS_PER_BIN) + 1
    frames = []
    for start in range(0, len(samples) - WINDOW, HOP):
        spectrum = fft([samples[start + i] * hann[i] for i in range(WINDOW)])
        mags = [abs(spectrum[k]) + 1e-9 for k in range(WINDOW // 2)]
        floor = max(mags) * 0.03  # peaks within 30 dB of the loudest
        peaks = [0.0] * bins
        chroma = [0.0] * 12
        for k in range(3, WINDOW // 2 - 3):
            hz = k * rate / WINDOW
            if hz < LOW_HZ or hz > HIGH_HZ:
                continue
            chroma[int(round(12 * math.log2(hz / 440.0))) % 12] += mags[k] ** 2
            if mags[k] < floor or mags[k] < max(mags[k - 2:k + 3]):
                continue
            a, b, c = math.log(mags[k - 1]), math.log(mags[k]), math.log(mags[k + 1])
            den = a - 2 * b + c
            delta = 0.5 * (a - c) / den if den else 0.0
            cents = 1200 * math.log2((k + delta) * rate / WINDOW / LOW_HZ)
            # Spread over neighbouring bins so that the FFT grid leaves no pattern.
            weight = math.log(mags[k] / floor)
            centre = cents / CENTS_PER_BIN
            for index in range(int(centre) - 2, int(centre) + 4):
                if 0 <= index < bins:
                    peaks[index] += weight * math.exp(-0.5 * (index - centre) ** 2)
        frames.append((peaks, chroma))
    return frames


def correlation(a, b):
    n = min(len(a), len(b))
    ma, mb = sum(a[:n]) / n, sum(b[:n]) / n
    num = sum((a[i] - ma) * (b[i] - mb) for i in range(n))
    den = math.sqrt(sum((a[i] - ma) ** 2 for i in range(n)) * sum((b[i] - mb) ** 2 for i in range(n)))
    return num / den if den else 0.0


def cosine(a, b):
    den = math.sqrt(sum(x * x for x in a) * sum(y * y for y in b))
    return sum(x * y for x, y in zip(a, b)) / den if den else 0.0


def main():
    args = sys.argv[1:]
    max_cents = 30
    if "--max-cents" in args:
        i = args.index("--max-cents")
        max_cents = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    (orig, rate_a), (render, rate_b) = read_mono(args[0]), read_mono(args[1])
    if rate_a != rate_b:
        sys.exit("the two renders have different sample rates")
    fa, fb = spectra(orig, rate_a), spectra(render, rate_b)

    # Spectral peaks of the whole render on a cents axis; the shift (within
    # a semitone and a half either way) where the two histograms match best is the offset.
    bins = len(fa[0][0])
    lta = [sum(f[0][i] for f in fa) for i in range(bins)]
    ltb = [sum(f[0][i] for f in fb) for i in range(bins)]
    span = 150 // CENTS_PER_BIN
    best_shift, best_corr = 0, -2.0
    for shift in range(-span, span + 1):
        a = lta[max(0, shift):bins + min(0, shift)]
        b = ltb[max(0, -shift):bins + min(0, -shift)]
        c = correlation(a, b)
        if c > best_corr:
            best_shift, best_corr = shift, c
    offset_cents = -best_shift * CENTS_PER_BIN  # the render's pitch against the original's

    # Chroma over time: align the two in time, then compare pitch classes as
    # they are and transposed by 1..11 semitones.
    def mean_similarity(lag, rotation):
        total, count = 0.0, 0
        for i in range(len(fa)):
            j = i + lag
            if 0 <= j < len(fb):
                cb = fb[j][1]
                total += cosine(fa[i][1], cb[rotation:] + cb[:rotation])
                count += 1
        return total / count if count else 0.0

    lag = max(range(-4, 5), key=lambda l: mean_similarity(l, 0))
    by_rotation = [mean_similarity(lag, r) for r in range(12)]
    runner_up = max(by_rotation[1:])
    print(f"pitch offset: {offset_cents:+d} cents (spectrum correlation {best_corr:.3f})")
    print(f"chroma similarity: {by_rotation[0]:.3f} at the original's pitch, "
          f"{runner_up:.3f} at best transposed (time lag {lag} windows)")
    ok = abs(offset_cents) <= max_cents and by_rotation[0] > runner_up
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
