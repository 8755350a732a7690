#!/usr/bin/python3
"""Writes the audio fixtures: a one-second 440 Hz tone as WAV (mono and
stereo) and MP3s encoded by lame: plain, behind an ID3v2 tag, and followed
by an ID3v1 tag. lame -t writes no Info frame, so every frame is audio."""
import math, os, struct, subprocess, sys, wave

out, lame = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)

def tone(path, channels, rate=44100, seconds=1.0, amp=16000):
    w = wave.open(path, 'wb')
    w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
    frames = []
    for i in range(int(rate * seconds)):
        v = struct.pack('<h', int(amp * math.sin(2 * math.pi * 440 * i / rate)))
        frames.append(v * channels)
    w.writeframes(b''.join(frames)); w.close()

wav = os.path.join(out, 'tone440.wav')
tone(wav, 1)
tone(os.path.join(out, 'tone440_stereo.wav'), 2)
mp3 = os.path.join(out, 'tone440.mp3')
subprocess.run([lame, '-t', '--quiet', '-b', '128', wav, mp3], check=True)
subprocess.run([lame, '-t', '--quiet', '-b', '128', os.path.join(out, 'tone440_stereo.wav'),
                os.path.join(out, 'tone440_stereo.mp3')], check=True)
data = open(mp3, 'rb').read()
# ID3v2 tag of 255 bytes (size bytes 00 00 01 7F): the audio starts at 265.
tag = b'ID3' + bytes([3, 0, 0, 0, 0, 1, 0x7f]) + b'\0' * 255
open(os.path.join(out, 'tone440_id3v2.mp3'), 'wb').write(tag + data)
v1 = b'TAG' + b'Title'.ljust(30, b'\0') + b'Artist'.ljust(30, b'\0') + b'\0' * 30 + b'2026' + b'\0' * 30 + b'\x0c'
open(os.path.join(out, 'tone440_id3v1.mp3'), 'wb').write(data + v1)
