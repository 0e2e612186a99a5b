#!/usr/bin/env python3
"""Writes the shipped new-message sound (assets/Addins/msg.wav): two short sine tones
with a soft attack and decay, 16-bit mono at 22050 Hz. Run from the repository root."""
import math
import struct
import sys
import wave

RATE = 22050


def tone(freq, seconds, volume=0.35):
    count = int(RATE * seconds)
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, i / (RATE * 0.01)) * math.exp(-6.0 * t)
        yield volume * envelope * math.sin(2 * math.pi * freq * t)


def main(path):
    samples = list(tone(880.0, 0.16)) + list(tone(1320.0, 0.22))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/Addins/msg.wav")
