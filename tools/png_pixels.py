#!/usr/bin/env python3
"""Prints WIDTHxHEIGHT and a SHA-256 of the RGB pixels of each PNG named, so
that pictures encoded differently can be compared by what they show.
Decodes non-interlaced PNGs of 1-8 bits a sample (palette, grey, RGB, with or
without alpha, which is dropped) with nothing but the standard library."""
import hashlib
import struct
import sys
import zlib


def rgb_pixels(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, palette = 8, b"", b""
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(
                ">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if interlace or depth > 8:
        raise ValueError("interlaced or 16-bit PNGs are not handled")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bpp = max(1, channels * depth // 8)
    stride = (width * channels * depth + 7) // 8
    raw = zlib.decompress(idat)
    previous = bytearray(stride)
    out = bytearray()
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 255
        previous = line
        if depth < 8:
            per_byte = 8 // depth
            samples = [(line[x // per_byte] >> (8 - depth * (x % per_byte + 1)))
                       & ((1 << depth) - 1) for x in range(width * channels)]
        else:
            samples = list(line)
        for x in range(width):
            s = samples[x * channels:(x + 1) * channels]
            if colour == 3:
                out += palette[3 * s[0]:3 * s[0] + 3]
            elif colour in (0, 4):
                grey = s[0] * 255 // ((1 << depth) - 1)
                out += bytes((grey, grey, grey))
            else:
                out += bytes(s[:3])
    return width, height, bytes(out)


for name in sys.argv[1:]:
    w, h, pixels = rgb_pixels(name)
    print(f"{w}x{h} {hashlib.sha256(pixels).hexdigest()} {name}")
