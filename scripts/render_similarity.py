#!/usr/bin/env python3
"""How alike renders of one song sound: time-aligned semitone-spectrum
similarity of pairs of renders, and the loudness (rms) of each.

Usage:
  render_similarity.py --header
  render_similarity.py SONG ORIGINAL.wav STREAM.wav MODULE.wav FM_STREAM.wav

Prints one table row: original vs stream, original vs module, FM-only stream
vs module (the module holds no SSG part, so that pair compares FM with FM),
then the rms of the four renders in 16-bit sample units.

Similarity: each render is cut into windows of 0.68 s every 0.17 s; a
window's spectrum is summed into semitone bands (MIDI notes 28 to 108, 41 Hz
to 4.2 kHz). The second render is first shifted by the lag (up to 3 s) at
which the two loudness envelopes match best, then the cosine of the two
band vectors is averaged over the windows in which either render sounds (a
window that only one of them fills counts 0). 1.000 means the same notes at
the same loudness balance. Needs numpy (Debian: python3-numpy)."""
import sys
import wave

import numpy as np

DECIMATE = 4            # 48 kHz -> 12 kHz
WINDOW = 8192
HOP = 2048
ENVELOPE_HOP = 240      # 20 ms at 12 kHz
MAX_LAG_S = 3.0
LOW_NOTE, HIGH_NOTE = 28, 108
SILENCE = 1e-3          # of the render's loudest window


def read_wav(path):
    with wave.open(path) as w:
        n, channels, width, rate = w.getnframes(), w.getnchannels(), w.getsampwidth(), w.getframerate()
        if width != 2:
            sys.exit(f"{path}: 16-bit PCM expected")
        samples = np.frombuffer(w.readframes(n), dtype="<i2").astype(np.float64)
    mono = samples.reshape(-1, channels).mean(axis=1)
    return mono, rate


def decimated(mono, rate):
    usable = len(mono) - len(mono) % DECIMATE
    return mono[:usable].reshape(-1, DECIMATE).mean(axis=1), rate / DECIMATE


def envelope(x):
    frames = len(x) // ENVELOPE_HOP
    energy = (x[:frames * ENVELOPE_HOP].reshape(frames, ENVELOPE_HOP) ** 2).mean(axis=1)
    return np.log10(energy + 1.0)


def best_lag(a, b, rate):
    """Samples by which b lags a, from the loudness envelopes."""
    ea, eb = envelope(a), envelope(b)
    ea, eb = ea - ea.mean(), eb - eb.mean()
    span = int(MAX_LAG_S * rate / ENVELOPE_HOP)
    best, best_score = 0, -np.inf
    for lag in range(-span, span + 1):
        x = ea[max(0, -lag):len(ea) - max(0, lag)]
        y = eb[max(0, lag):len(eb) - max(0, -lag)]
        n = min(len(x), len(y))
        if n < 10:
            continue
        score = float(np.dot(x[:n], y[:n]) / n)
        if score > best_score:
            best, best_score = lag, score
    return best * ENVELOPE_HOP


def semitone_frames(x, rate):
    freqs = np.fft.rfftfreq(WINDOW, 1.0 / rate)
    with np.errstate(divide="ignore"):
        notes = np.round(69 + 12 * np.log2(freqs / 440.0))
    valid = (notes >= LOW_NOTE) & (notes <= HIGH_NOTE)
    band = (notes[valid] - LOW_NOTE).astype(int)
    hann = np.hanning(WINDOW)
    count = max(0, (len(x) - WINDOW) // HOP + 1)
    out = np.zeros((count, HIGH_NOTE - LOW_NOTE + 1))
    for i in range(count):
        power = np.abs(np.fft.rfft(x[i * HOP:i * HOP + WINDOW] * hann)) ** 2
        np.add.at(out[i], band, power[valid])
    return np.sqrt(out)


def similarity(a, b, rate):
    lag = best_lag(a, b, rate)
    if lag > 0:
        b = b[lag:]
    elif lag < 0:
        a = a[-lag:]
    fa, fb = semitone_frames(a, rate), semitone_frames(b, rate)
    n = min(len(fa), len(fb))
    fa, fb = fa[:n], fb[:n]
    na, nb = np.linalg.norm(fa, axis=1), np.linalg.norm(fb, axis=1)
    sounding_a = na > SILENCE * (na.max() if n else 0)
    sounding_b = nb > SILENCE * (nb.max() if n else 0)
    either = sounding_a | sounding_b
    if not either.any():
        return 0.0
    both = sounding_a & sounding_b
    cos = np.zeros(n)
    cos[both] = (fa[both] * fb[both]).sum(axis=1) / (na[both] * nb[both])
    return float(cos[either].mean())


def main():
    args = sys.argv[1:]
    if args == ["--header"]:
        print(f"{'song':<24} {'orig~stream':>11} {'orig~module':>11} {'FMstream~module':>15}"
              f" {'rms orig':>9} {'stream':>7} {'module':>7} {'FMstream':>8}")
        return 0
    if len(args) != 5:
        sys.exit(__doc__)
    song, paths = args[0], args[1:]
    renders = [read_wav(p) for p in paths]
    rms = [float(np.sqrt(np.mean(mono ** 2))) for mono, _ in renders]
    low = [decimated(mono, rate) for mono, rate in renders]
    rate = low[0][1]
    original, stream, module, fm_stream = (x for x, _ in low)
    sims = [similarity(original, stream, rate), similarity(original, module, rate), similarity(fm_stream, module, rate)]
    print(f"{song[:24]:<24} {sims[0]:>11.3f} {sims[1]:>11.3f} {sims[2]:>15.3f}"
          f" {rms[0]:>9.1f} {rms[1]:>7.1f} {rms[2]:>7.1f} {rms[3]:>8.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
