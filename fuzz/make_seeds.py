#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, fuzz/corpus/<target>/, from the built-in assets
and a few small inputs of each kind. Run from the repository's top: python3 fuzz/make_seeds.py"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def asset(name):
    with open(os.path.join(ROOT, "resources", name), "rb") as f:
        return f.read()


def put(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def name9(text):
    return text.encode()[:9].ljust(9, b"\0")


def bank(instruments):
    n = len(instruments)
    b = bytes([1, 0]) + b"ADLIB-" + struct.pack("<HHHHHH", n, n, 28, 0, 28 + 12 * n, 0)
    b = b.ljust(28, b"\0")
    for i, (name, _) in enumerate(instruments):
        b += struct.pack("<HB", i, 1) + name9(name)
    for _, data in instruments:
        b += bytes(data)
    return b


def song(mode, voices):
    h = bytearray(201)
    h[2] = 4
    h[4:4 + 13] = b"\\roll\\default"
    h[44] = 4
    h[53] = mode
    b = bytes(h) + struct.pack("<HHHH", 1, 0, 0, 0x3F80)
    for v in range(11):
        length, notes, instruments = voices[v] if v < len(voices) else (0, [], [])
        b += b"Voix".ljust(15, b"\0") + struct.pack("<H", length)
        for note, duration in notes:
            b += struct.pack("<HH", note, duration)
        b += b"Timbre".ljust(15, b"\0") + struct.pack("<H", len(instruments))
        for tick, name in instruments:
            b += struct.pack("<H", tick) + name9(name) + b"\0" + struct.pack("<H", 0)
        b += b"Volume".ljust(15, b"\0") + struct.pack("<H", 0)
        b += b"Pitch".ljust(15, b"\0") + struct.pack("<H", 0)
    return b


def draw(op, where, x, y, offset, rect, parameter, payload):
    return struct.pack("<BBhhHhhhhh", op, where, x, y, offset, *rect, parameter) + payload


def voc_block(kind, body):
    return bytes([kind]) + struct.pack("<I", len(body))[:3] + body


def main():
    # standard.bnk
    bnk = asset("standard.bnk")
    put("bank", "builtin.bnk", bnk)
    put("bank", "two.bnk", bank([("piano1", [0, 0] + [1] * 28), ("snare", [1, 7] + [2] * 28)]))
    put("bank", "header-only.bnk", bnk[:28])
    put("bank", "names-cut.bnk", bnk[:28 + 12 * 40 + 5])

    # test.rol
    rol = asset("title.rol")
    put("song", "builtin.rol", rol)
    put("song", "melodic.rol", song(1, [(8, [(60, 4), (64, 4)], [(0, "PIANO1")])]))
    put("song", "percussive.rol",
        song(0, [(4, [(48, 2), (0, 2)], [(0, "BASS1")])] + [(0, [], [])] * 5 +
             [(6, [(36, 3), (36, 3)], [(0, "SNARE")])]))
    put("song", "header-cut.rol", rol[:210])

    # numbered record files: the number, then the 28 bytes of the record
    for n in (1, 5, 9):
        put("record", "stan%d.bnk" % n, bytes([n]) + bytes(range(n, n + 28)))
    put("record", "short", bytes([3]) + b"\x01\x02\x03")

    # draws: a title frame, and a small sprite of every run kind
    anim = asset("animation.bin")
    frame = anim[:7173]
    put("draw", "frame-plain", draw(0, 0, 33, 39, 0, (0, 0, 0, 0), 0, frame))
    put("draw", "frame-mirrored-clipped", draw(3, 0, -20, -10, 0, (0, 0, 0, 0), 0, frame))
    small = bytes([4, 2, 0, 1, 1, 2, 7, 8, 2, 1, 9, 2, 4, 5])
    put("draw", "small-clipped", draw(2, 3, 318, 198, 0xFFF8, (0, 0, 0, 0), 0, small))
    put("draw", "small-mirrored", draw(1, 2, 316, 0, 100, (0, 0, 0, 0), 0, small))
    put("draw", "skip-rows", draw(4, 0, 4, -2, 0, (0, 0, 0, 0), 0, small))
    pic = bytes((i * 7) % 256 for i in range(16 * 8))
    put("draw", "picture-edge", draw(5, 1, 0, 0, 0, (16, 8, 310, -3), 0, pic))
    put("draw", "picture-mirrored", draw(6, 1, 0, 0, 0xFFF0, (16, 8, -5, 195), 0, pic))
    put("draw", "block", draw(7, 2, 0, 0, 0, (16, 8, 300, 196), 0, pic))
    put("draw", "block-skip", draw(8, 2, 0, 0, 0, (16, 8, 0, 0), 5, pic))
    put("draw", "block-keep", draw(9, 2, 0, 0, 0, (16, 8, 0, 0), 11, pic))
    put("draw", "block-video", draw(10, 5, 0, 0, 0, (16, 8, 0, 0), 0, pic))
    put("draw", "fill", draw(11, 0, 310, 195, 0, (20, 10, 0, 0), 0x2A, b""))
    put("draw", "present", draw(12, 0, 0, 0, 0, (320, 200, 0, 0), 0, b""))
    put("draw", "present-full", draw(14, 0, 0, 0, 0, (1, 1, 5, 5), 0, b""))

    # voice images: sound data, continuation, silence, marker, text, terminator
    pcm = bytes(128 + (i % 32) - 16 for i in range(400))
    put("voice", "sound", voc_block(1, bytes([0x9C, 0]) + pcm) + b"\0")
    put("voice", "continued",
        voc_block(1, bytes([0x83, 0]) + pcm[:100]) + voc_block(2, pcm[100:]) +
        voc_block(3, struct.pack("<HB", 999, 0x9C)) + voc_block(4, b"\x01\x00") +
        voc_block(5, b"text\0") + b"\0")
    put("voice", "empty", b"\0")

    # port 60h: Esc, P pressed and released, F1, the cursor block, the key sets' codes
    put("keyboard", "esc", bytes([0x01, 0x81]))
    put("keyboard", "pause", bytes([0x19, 0x19, 0x99, 0x19, 0x99]))
    put("keyboard", "f1", bytes([0x3B, 0xBB, 0x3B, 0xBB]))
    put("keyboard", "arrows", bytes([0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x4B, 0xE0, 0xCB]))
    put("keyboard", "key-sets", bytes([0x13, 0x2F, 0x93, 0xAF, 0x36, 0xB6, 0x2A, 0xAA]))
    put("keyboard", "letters", b"\x1e\x9e\x30\xb0\x2e\xae\x1c\x9c")

    # Argument vectors, one argument after another with a NUL between them.
    for name, args in [
        ("headless", ["--headless", "--keys", "esc@3", "--seconds", "300", "--clock", "12:00:00.00"]),
        ("captures", ["--wav", "a.wav", "--vgm=a.vgm", "--dro", "a.dro", "--png-at", "1.5:a.png"]),
        ("keys", ["--keys=p@2,up@3~1.5,esc@9.5", "--keys", "lshift@.5~86400"]),
        ("machine", ["--cpu", "8086", "--cpu-speed=4.77", "--opl", "woody", "--dir", "."]),
        ("window", ["--scale", "3", "--aspect", "square", "--filter=linear", "--speed", "50",
                    "--pause-at", "2.", "--audio-rate", "44100", "--audio-buffer", "960"]),
        ("bad", ["--seconds", "1e12", "--clock", "24:00:00.00", "stray"]),
    ]:
        put("command_line", name, b"\0".join(a.encode() for a in args))


if __name__ == "__main__":
    main()
