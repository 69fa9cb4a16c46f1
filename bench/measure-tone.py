#!/usr/bin/env python3
"""The two pitches of a recorded two-tone loop and the length of each tone, from a WAV file.

Usage: bench/measure-tone.py FILE.wav [LABEL]

Reads a PCM WAV file (8 or 16 bits, any rate, the first channel when there are several), finds
where the signal crosses zero (between samples, on a straight line), and takes the two commonest
half-periods as the two tones. Each half-period within 4 % of one of them belongs to that tone;
a run of them is a segment. The first and last segments are cut by the recording (or hold the
start of the program) and are left out. Prints, for each tone, its pitch (median, lowest and
highest over the segments), how many segments, their mean length in milliseconds and in 1 MHz
cycles, and how many segments are more than 10 % off the median length (a break in the tone).

Usage: bench/measure-tone.py --gate FILE.wav [LABEL]

A tone switched on and off (a gated carrier): the envelope (the largest magnitude over the last
0.1 ms) taken as on above half its highest value; prints how often it comes on (from the first
rise to the last), the fraction of the time it is on, and the carrier's pitch while on.
Only the standard library is used.
"""
import statistics
import sys
import wave


def read_samples(path):
    with wave.open(path, "rb") as w:
        width, channels, rate = w.getsampwidth(), w.getnchannels(), w.getframerate()
        data = w.readframes(w.getnframes())
    if width not in (1, 2):
        raise SystemExit(f"measure-tone.py: {path}: {8 * width}-bit samples are not read, only 8 and 16")
    frame = width * channels
    samples = []
    for at in range(0, len(data) - frame + 1, frame):
        if width == 2:
            samples.append(int.from_bytes(data[at:at + 2], "little", signed=True))
        else:
            samples.append(data[at] - 128)
    return samples, rate


def crossings(samples):
    times = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if (a > 0) == (b > 0):
            continue
        times.append(i - 1 + (0.0 if a == b else a / (a - b)))
    return times


def two_tones(halves):
    """The medians of the two largest groups of half-periods within 3 % of each other."""
    ordered = sorted(halves)
    groups, current = [], [ordered[0]]
    for h in ordered[1:]:
        if h <= current[0] * 1.03:
            current.append(h)
        else:
            groups.append(current)
            current = [h]
    groups.append(current)
    groups.sort(key=len, reverse=True)
    if len(groups) < 2:
        raise SystemExit("measure-tone.py: only one tone found")
    return sorted(statistics.median(g) for g in groups[:2])


def gate(path, label):
    samples, rate = read_samples(path)
    width = max(2, round(rate * 0.0001))
    envelope = [max(abs(v) for v in samples[max(0, i - width + 1):i + 1]) for i in range(len(samples))]
    threshold = max(envelope) / 2
    on = [e > threshold for e in envelope]
    rises = [i for i in range(1, len(on)) if on[i] and not on[i - 1]]
    if len(rises) < 10:
        raise SystemExit(f"measure-tone.py: {path}: no gated tone found")
    # The whole periods between the first rise and the last, the first ones (the program
    # starting) left out.
    rises = rises[len(rises) // 10:]
    span = rises[-1] - rises[0]
    periods = len(rises) - 1
    duty = sum(on[rises[0]:rises[-1]]) / span
    # The carrier: the crossings of each burst (crossings less than 0.1 ms apart), the half
    # periods they span summed over all the bursts, so that the error of where a burst's first
    # and last crossing fall (the carrier is near the Nyquist frequency) averages out.
    times = crossings(samples[rises[0]:rises[-1]])
    halves, spanned, first = 0, 0.0, 0
    for i in range(1, len(times) + 1):
        if i == len(times) or times[i] - times[i - 1] > rate * 0.0001:
            halves += i - 1 - first
            spanned += times[i - 1] - times[first]
            first = i
    carrier = halves / 2 / (spanned / rate) if spanned else 0.0
    print(f"{label}: gated {periods / (span / rate):.2f} times a second over {span / rate:.2f} s,"
          f" on {100 * duty:.1f} % of the time (the envelope's 0.1 ms widens it), carrier {carrier:.0f} Hz")


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    if sys.argv[1] == "--gate":
        if len(sys.argv) < 3:
            raise SystemExit(__doc__)
        gate(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else sys.argv[2])
        return
    path = sys.argv[1]
    label = sys.argv[2] if len(sys.argv) > 2 else path
    samples, rate = read_samples(path)
    times = crossings(samples)
    halves = [b - a for a, b in zip(times, times[1:])]
    if len(halves) < 10:
        raise SystemExit(f"measure-tone.py: {path}: no tone found")
    tones = two_tones(halves)

    # Segments: [tone, start, half-periods, span].
    segments = []
    for i, h in enumerate(halves):
        tone = next((k for k, t in enumerate(tones) if abs(h / t - 1.0) < 0.04), None)
        if tone is None:
            continue
        if not segments or segments[-1][0] != tone:
            segments.append([tone, times[i], 0, 0.0])
        segments[-1][2] += 1
        segments[-1][3] = times[i + 1] - segments[-1][1]
    inner = segments[1:-1]
    if len(inner) < 4:
        raise SystemExit(f"measure-tone.py: {path}: too few segments ({len(segments)})")

    print(f"{label}: {len(samples) / rate:.2f} s at {rate} Hz, {len(inner)} whole segments")
    for tone in (1, 0):  # the higher pitch (shorter half-period) is tone 0
        mine = [(s, segments[i + 1][1] - s[1]) for i, s in enumerate(segments[:-1]) if i > 0 and s[0] == tone]
        pitches = [s[2] / 2.0 / (s[3] / rate) for s, _ in mine]
        lengths = [length / rate * 1000.0 for _, length in mine]
        typical = statistics.median(lengths)
        breaks = sum(1 for length in lengths if abs(length / typical - 1.0) > 0.10)
        mean = statistics.mean(lengths)
        print(f"  {'low ' if tone == 1 else 'high'} tone {statistics.median(pitches):8.2f} Hz"
              f" (segments {min(pitches):.2f}-{max(pitches):.2f}), {len(mine)} segments,"
              f" mean length {mean:.3f} ms = {mean * 1000.0:.0f} cycles at 1 MHz"
              f" (shortest {min(lengths):.3f}, longest {max(lengths):.3f}), {breaks} more than 10 % off")


if __name__ == "__main__":
    main()
