#!/usr/bin/env python3
"""Draws the menu screen's template and writes it to menu/menu_template.bin.

The template is an 80x25 screen image in the layout of colour text memory:
character byte (code page 437) then attribute byte, 160 bytes a row. The menu
copies it and writes the eight list rows, the display-setting digit and the
highlight into the copy, so the cells those writes land on must be exactly
what the composition expects; they are checked before anything is written.

Usage: tools/make_menu_template.py [output path]
"""

import pathlib
import sys

ROWS, COLS = 25, 80
OUT = pathlib.Path(__file__).resolve().parent.parent / "menu" / "menu_template.bin"

# The list rows and the fields the menu writes into them.
LIST_ROWS = range(15, 23)
FIELDS = ((4, 11), (15, 25), (29, 60), (63, 63), (66, 75))
FIELD_ATTR = 0x03
DIGIT_CELL = (12, 37)
DIGIT_ATTR = 0x0B

# Code page 437.
FULL, DARK, MEDIUM, LIGHT = 0xDB, 0xB2, 0xB1, 0xB0
UPPER, LOWER = 0xDF, 0xDC
SV, SH = 0xB3, 0xC4  # single vertical and horizontal line
SH_UP = 0xC1  # single horizontal line with a line up


class Screen:
    def __init__(self):
        self.cells = [[(0x20, 0x07) for _ in range(COLS)] for _ in range(ROWS)]

    def put(self, row, col, text, attr):
        """Writes a string (or a list of code page 437 codes) from (row, col)."""
        if isinstance(text, str):
            text = text.encode("cp437")
        for i, code in enumerate(text):
            if 0 <= col + i < COLS:
                self.cells[row][col + i] = (code, attr)

    def put_runs(self, row, col, runs):
        """Writes a sequence of (text, attr) pieces one after the other."""
        for text, attr in runs:
            self.put(row, col, text, attr)
            col += len(text)
        return col

    def data(self):
        return bytes(b for row in self.cells for cell in row for b in cell)


# The logo's letters, drawn on a grid of square pixels: one column of a text
# cell wide and half a cell high, so two pixel rows make one text row and the
# half blocks give the shapes their curves.
LETTERS = {
    "P": """
        .######.
        ########
        ###..###
        ###..###
        ###..###
        ########
        #######.
        ###.....
        ###.....
        ###.....
        ###.....
        ###.....
        ###.....
        ###.....
        """,
    "A": """
        ...##...
        ..####..
        .######.
        ###..###
        ###..###
        ###..###
        ########
        ########
        ###..###
        ###..###
        ###..###
        ###..###
        ###..###
        ###..###
        """,
    "C": """
        .#######
        ########
        ###.....
        ###.....
        ###.....
        ###.....
        ###.....
        ###.....
        ###.....
        ###.....
        ###.....
        ###.....
        ########
        .#######
        """,
    "K": """
        ###..###
        ###..###
        ###..###
        ###.###.
        ######..
        #####...
        #####...
        ######..
        ###.###.
        ###.###.
        ###..###
        ###..###
        ###..###
        ###..###
        """,
    "V": """
        ###..###
        ###..###
        ###..###
        ###..###
        ###..###
        ###..###
        ###..###
        ###..###
        ###..###
        .######.
        .######.
        ..####..
        ..####..
        ...##...
        """,
    "I": """
        ###
        ###
        ###
        ###
        ###
        ###
        ###
        ###
        ###
        ###
        ###
        ###
        ###
        ###
        """,
    "E": """
        #######
        #######
        ###....
        ###....
        ###....
        ###....
        ######.
        ######.
        ###....
        ###....
        ###....
        ###....
        #######
        #######
        """,
    "W": """
        ###.....###
        ###.....###
        ###.....###
        ###.....###
        ###.###.###
        ###.###.###
        ###.###.###
        ###.###.###
        ###.###.###
        ###.###.###
        ###########
        ###########
        .####.####.
        ..##...##..
        """,
}

# Fill of a letter cell whose two pixels are both set, by text row of the
# letters: white at the top running down through light cyan into cyan.
FILL_RAMP = (
    (FULL, 0x0F),
    (DARK, 0x3F),
    (FULL, 0x0B),
    (DARK, 0x3B),
    (MEDIUM, 0x3B),
    (FULL, 0x03),
    (DARK, 0x13),
)
# The same for the cells on the left edge of a stroke, which catch the light.
EDGE_RAMP = (
    (FULL, 0x0F),
    (FULL, 0x0F),
    (DARK, 0x3F),
    (FULL, 0x0B),
    (DARK, 0x3B),
    (MEDIUM, 0x3B),
    (FULL, 0x03),
)
# Colour of a single letter pixel in a half-block cell, by pixel row.
PIXEL_RAMP = (15, 15, 15, 11, 11, 11, 11, 11, 11, 3, 3, 3, 3, 3)
SHADOW = 1  # blue, usable as a background colour


def letter_rows(letter):
    return [line.strip() for line in LETTERS[letter].strip().splitlines()]


def draw_logo(screen, word, top_row, gap):
    height = len(PIXEL_RAMP)
    glyphs = [letter_rows(ch) for ch in word]
    width = sum(len(g[0]) for g in glyphs) + gap * (len(glyphs) - 1)
    left = (COLS - width - 1) // 2

    # Pixel masks of the letters and of their shadow, one pixel right and down.
    ink = set()
    x = left
    for g in glyphs:
        assert len(g) == height
        for py, line in enumerate(g):
            for px, ch in enumerate(line):
                if ch == "#":
                    ink.add((x + px, py))
        x += len(g[0]) + gap
    shade = {(px + 1, py + 1) for px, py in ink} - ink

    def pixel(px, py):
        if (px, py) in ink:
            return PIXEL_RAMP[py]
        if (px, py) in shade:
            return SHADOW
        return 0

    for row in range((height + 2) // 2):
        for col in range(COLS):
            top, bottom = (col, 2 * row), (col, 2 * row + 1)
            if top in ink and bottom in ink:
                lit = (col - 1, 2 * row) not in ink or (col - 1, 2 * row + 1) not in ink
                code, attr = (EDGE_RAMP if lit else FILL_RAMP)[row]
                screen.put(top_row + row, col, [code], attr)
                continue
            t, b = pixel(*top), pixel(*bottom)
            if t == b == 0:
                continue
            if t == b:
                screen.put(top_row + row, col, [FULL], t)
            elif b < 8:
                screen.put(top_row + row, col, [UPPER], (b << 4) | t)
            else:
                screen.put(top_row + row, col, [LOWER], (t << 4) | b)


def draw_list_frame(screen):
    """Shaded pillars either side of the list, thin rules between its columns."""
    left = [(LIGHT, 0x01), (MEDIUM, 0x01), (DARK, 0x19)]
    sep = 0x01
    for row in range(15, 25):
        for i, (code, attr) in enumerate(left):
            screen.put(row, i, [code], attr)
            screen.put(row, 79 - i, [code], attr)
    for row in LIST_ROWS:
        for col in (13, 27, 62, 64):
            screen.put(row, col, [SV], sep)
        for first, last in FIELDS:
            screen.put(row, first, " " * (last - first + 1), FIELD_ATTR)
    bottom = [SH] * 74
    for col in (13, 27, 62, 64):
        bottom[col - 3] = SH_UP
    screen.put(23, 3, bottom, sep)


def draw_headings(screen):
    dim, lead = 0x08, 0x03
    for col, word in ((4, "name"), (15, "author"), (29, "title"), (66, "group")):
        screen.put(13, col, word[0], lead)
        screen.put(13, col + 1, word[1:], dim)


def draw_help(screen):
    key, word = 0x03, 0x08
    runs = []
    for k, w in (("\x18\x19", "move"), ("PgUp PgDn", "page"), ("Enter", "view"),
                 ("F6", "colours"), ("Esc", "quit")):
        runs += [(k, key), (" " + w, word), ("   ", word)]
    runs = runs[:-1]
    length = sum(len(t) for t, _ in runs)
    screen.put_runs(24, (COLS - length) // 2, runs)


def draw_taglines(screen):
    text = "a smooth-scrolling viewer for ansi & bin art packs"
    screen.put(10, (COLS - len(text)) // 2, text, 0x07)
    screen.put(12, 2, [SH] * 76, 0x08)
    col = screen.put_runs(12, 30, [(" \u25a0 ", 0x08), ("vol.", 0x03)])
    assert col == DIGIT_CELL[1]
    screen.put(12, col, "1", DIGIT_ATTR)
    screen.put_runs(12, col + 1, [(" \u25a0 ", 0x08)])


def check(data):
    """The cells the menu's composition relies on, and no blink bit anywhere.
    Returns what is wrong, or an empty list."""
    faults = []
    if len(data) != ROWS * COLS * 2:
        return [f"{len(data)} bytes, not {ROWS * COLS * 2}"]
    for row in LIST_ROWS:
        for first, last in FIELDS:
            for col in range(first, last + 1):
                at = row * 160 + col * 2
                if data[at] != 0x20 or data[at + 1] != FIELD_ATTR:
                    faults.append(f"list cell ({row}, {col}) is not a blank in 0x{FIELD_ATTR:02X}")
    row, col = DIGIT_CELL
    if data[row * 160 + col * 2 + 1] != DIGIT_ATTR:
        faults.append(f"digit cell ({row}, {col}) is not in 0x{DIGIT_ATTR:02X}")
    if any(ch != 0x20 for ch in data[14 * 160 : 15 * 160 : 2]):
        faults.append("separator row 14 is not blank")
    if any(at >= 0x80 for at in data[1::2]):
        faults.append("an attribute has the blink bit")
    return faults


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else OUT
    screen = Screen()
    draw_logo(screen, "PACKVIEW", 1, 2)
    draw_taglines(screen)
    draw_headings(screen)
    draw_list_frame(screen)
    draw_help(screen)
    data = screen.data()
    faults = check(data)
    if faults:
        for fault in faults:
            print(f"menu template: {fault}", file=sys.stderr)
        return 1
    out.write_bytes(data)
    print(f"wrote {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
