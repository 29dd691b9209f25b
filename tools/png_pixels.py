#!/usr/bin/env python3
"""Prints WIDTHxHEIGHT and a SHA-256 of the RGB pixels of each PNG named, so
that pictures encoded differently can be compared by what they show.
Decodes non-interlaced PNGs of 1-8 bits a sample (palette, grey, RGB, with or
without alpha, which is dropped) with nothing but the standard library."""
import hashlib
import struct
import sys
import zlib


def unfilter(kind, line, previous, bpp):
    for i in range(len(line)):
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
    return line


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
    previous = bytes(stride)
    rows = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        if kind == 2 and not any(line):
            line = previous
        elif kind != 0:
            line = unfilter(kind, bytearray(line), previous, bpp)
        rows.append(bytes(line))
        previous = line
    samples = b"".join(rows)
    if depth == 4:
        # Two samples a byte: split and interleave at C speed.
        wide = bytearray(2 * len(samples))
        wide[0::2] = samples.translate(bytes(b >> 4 for b in range(256)))
        wide[1::2] = samples.translate(bytes(b & 15 for b in range(256)))
        per_row = 2 * stride
        samples = b"".join(wide[y * per_row:y * per_row + width * channels]
                           for y in range(height))
    elif depth < 8:
        per_byte = 8 // depth
        out_rows = []
        for y in range(height):
            line = samples[y * stride:(y + 1) * stride]
            out_rows.append(bytes(
                (line[x // per_byte] >> (8 - depth * (x % per_byte + 1)))
                & ((1 << depth) - 1) for x in range(width * channels)))
        samples = b"".join(out_rows)
    n = width * height
    out = bytearray(3 * n)
    if colour == 3:
        table = palette + bytes(768 - len(palette))
        for c in range(3):
            out[c::3] = samples.translate(bytes(table[3 * i + c]
                                                for i in range(256)))
    elif colour in (0, 4):
        scale = 255 // ((1 << depth) - 1)
        grey = samples[0::channels].translate(
            bytes(min(255, i * scale) for i in range(256)))
        for c in range(3):
            out[c::3] = grey
    else:
        for c in range(3):
            out[c::3] = samples[c::channels]
    return width, height, bytes(out)


for name in sys.argv[1:]:
    w, h, pixels = rgb_pixels(name)
    print(f"{w}x{h} {hashlib.sha256(pixels).hexdigest()} {name}")
