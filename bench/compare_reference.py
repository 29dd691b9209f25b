#!/usr/bin/python3
"""Compares packview's standard decoding with a reference renderer, cell by
cell, over a folder of ANSI files.

usage: compare_reference.py PACKVIEW FOLDER [OUT.tsv]

Each file is drawn twice: by `packview --decoder=standard --8dot --no-aspect
--export` and by `ansilove` (Debian's ansilove package, the reference
picture), both at the reference's own cell shape: 8 dots wide, never
stretched, whatever the SAUCE record asks. The reference is given the width
and iCE flag of the file's SAUCE record, and iCE colours too where the file
asks for them with ESC[?33h, but not its font, so that both draw with their
standard 8x16 VGA font. The two
fonts differ in a few glyphs, so pixels are not compared directly: every
8x16 cell of either picture is reduced to (glyph, foreground, background),
the glyph found by looking its dots up in a table made by drawing all 256
characters with the same renderer. A blank cell and a full block are both
just a colour; a cell whose two colours fit two glyphs (the half blocks, for
one) takes the lower glyph number, in both pictures alike. Rows that one
picture has and the other lacks count as black. A file gives the same
picture when every cell agrees.

Prints one line a file (same, or the number of differing cells and the first
one) and the share of files that agree. Needs python3-pil and python3-numpy.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

CELL_W, CELL_H = 8, 16
CONTROLS = {0x09, 0x0A, 0x0D, 0x1A, 0x1B}


def load(path):
    return np.array(Image.open(path).convert("RGB")).astype(np.int32)


def packed(rgb):
    return (rgb[..., 0] << 16) | (rgb[..., 1] << 8) | rgb[..., 2]


def draw_packview(packview, src, out):
    r = subprocess.run([packview, "--decoder=standard", "--8dot", "--no-aspect",
                        "--export", src, out],
                       capture_output=True, timeout=120)
    return r.returncode == 0 and os.path.exists(out)


def reference_options(src):
    """The reference's options for what a character-type SAUCE record says
    (the width, 80 to 255 as packview takes it, and iCE colours), so that
    both draw with their default 8x16 font; and iCE colours for a file that
    turns them on with ESC[?33h, which the reference does not read."""
    with open(src, "rb") as f:
        data = f.read()
    options = []
    record = data[-128:] if len(data) >= 128 else b""
    ice = b"\x1b[?33h" in data
    if record.startswith(b"SAUCE00") and record[94] == 1:
        width = record[96] | record[97] << 8
        if width > 80:
            options += ["-c", str(min(width, 255))]
        ice = ice or bool(record[105] & 1)
    if ice:
        options.append("-i")
    return options


def draw_reference(src, out):
    r = subprocess.run(["ansilove"] + reference_options(src) + ["-o", out, src],
                       capture_output=True, timeout=120)
    return r.returncode == 0 and os.path.exists(out)


def to_8_dot(img, columns):
    """A 9-dot picture as 8 dots a cell: the ninth column dropped."""
    if img.shape[1] == columns * 9:
        img = img.reshape(img.shape[0], columns, 9)[:, :, :8]
        img = img.reshape(img.shape[0], columns * 8)
    return img


def glyph_table(draw, work):
    """Dots (as bytes) -> lowest character drawn with them."""
    codes = [c for c in range(256) if c not in CONTROLS]
    data = b"".join(bytes([c]) for c in codes)
    src = os.path.join(work, "glyphs.ans")
    out = os.path.join(work, "glyphs.png")
    with open(src, "wb") as f:
        f.write(b"\x1b[0m" + data)
    if not draw(src, out):
        sys.exit("cannot draw the glyph table")
    img = packed(load(out))
    img = to_8_dot(img, 80)
    cols = img.shape[1] // CELL_W
    table = {}
    for i, c in enumerate(codes):
        r, k = divmod(i, cols)
        cell = img[r * CELL_H:(r + 1) * CELL_H, k * CELL_W:(k + 1) * CELL_W]
        dots = (cell != 0).tobytes()
        table.setdefault(dots, c)
    return table


def cell_keys(img, rows, cols, table):
    img = img[:rows * CELL_H, :cols * CELL_W]
    cells = img.reshape(rows, CELL_H, cols, CELL_W).transpose(0, 2, 1, 3)
    keys = {}
    for r in range(rows):
        for c in range(cols):
            cell = cells[r, c]
            colours = np.unique(cell)
            if len(colours) == 1:
                keys[(r, c)] = ("blank", int(colours[0]))
                continue
            if len(colours) > 2:
                keys[(r, c)] = ("mixed", cell.tobytes())
                continue
            best = None
            for fore, back in ((colours[0], colours[1]),
                               (colours[1], colours[0])):
                glyph = table.get((cell == fore).tobytes())
                if glyph is not None and (best is None or glyph < best[0]):
                    best = (glyph, int(fore), int(back))
            keys[(r, c)] = best if best else ("shape", cell.tobytes())
    return keys


def compare(packview, src, work, pv_table, ref_table):
    pv_png = os.path.join(work, "pv.png")
    ref_png = os.path.join(work, "ref.png")
    for p in (pv_png, ref_png):
        if os.path.exists(p):
            os.remove(p)
    if not draw_packview(packview, src, pv_png):
        return "packview failed"
    if not draw_reference(src, ref_png):
        return "reference failed"
    pv = packed(load(pv_png))
    cols = pv.shape[1] // CELL_W
    ref = to_8_dot(packed(load(ref_png)), cols)
    if ref.shape[1] != pv.shape[1]:
        return "width %d vs %d" % (ref.shape[1], pv.shape[1])
    rows = -(-max(pv.shape[0], ref.shape[0]) // CELL_H)

    def padded(img):
        out = np.zeros((rows * CELL_H, img.shape[1]), dtype=img.dtype)
        out[:img.shape[0]] = img
        return out

    pv, ref = padded(pv), padded(ref)
    # Only cells whose pixels differ need the glyph tables.
    differ = (pv != ref).reshape(rows, CELL_H, cols, CELL_W).any(axis=(1, 3))
    if not differ.any():
        return "same"
    bad = []
    for r, c in np.argwhere(differ):
        a = cell_keys(pv[r * CELL_H:(r + 1) * CELL_H, c * CELL_W:(c + 1) * CELL_W],
                      1, 1, pv_table)[(0, 0)]
        b = cell_keys(ref[r * CELL_H:(r + 1) * CELL_H, c * CELL_W:(c + 1) * CELL_W],
                      1, 1, ref_table)[(0, 0)]
        if a != b:
            bad.append((int(r), int(c)))
    if not bad:
        return "same"
    return "%d cells differ, first at row %d column %d" % (len(bad), *bad[0])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    packview, folder = sys.argv[1], sys.argv[2]
    out = open(sys.argv[3], "w") if len(sys.argv) > 3 else None
    files = []
    for root, _, names in os.walk(folder):
        for n in names:
            if n.lower().endswith(".ans"):
                files.append(os.path.join(root, n))
    files.sort()
    with tempfile.TemporaryDirectory() as work:
        pv_table = glyph_table(lambda s, o: draw_packview(packview, s, o), work)
        ref_table = glyph_table(draw_reference, work)
        same = 0
        for f in files:
            result = compare(packview, f, work, pv_table, ref_table)
            same += result == "same"
            line = "%s\t%s" % (os.path.relpath(f, folder), result)
            print(line, flush=True)
            if out:
                out.write(line + "\n")
    print("same picture: %d of %d files (%.1f%%)" %
          (same, len(files), 100.0 * same / max(len(files), 1)))


if __name__ == "__main__":
    main()
