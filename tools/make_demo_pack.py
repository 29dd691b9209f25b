#!/usr/bin/env python3
"""Draws the demo pack in examples/demo/: a few pieces of our own text-mode art.

    SKYLINE.ANS   a harbour town at dusk, 150 rows tall (SAUCE record)
    PACKLOGO.ANS  a one-screen logo piece (SAUCE record)
    NFO.ANS       the pack's info sheet, drawn with cursor moves (no SAUCE)
    SCREEN.BIN    a ringed planet, an 80x25 screen of raw cells

Every piece is drawn into a grid of cells (character, foreground, background).
Shapes are drawn on a finer grid of square pixels, one cell wide and half a
cell high, and turned into half blocks. The ANSI files use only what a plain
80-column viewer obeys: CR LF line ends, cursor forward for gaps, cursor
position and save/restore in the info sheet, and SGR 0, 1, 30-37 and 40-47 in
at most four parameters a sequence, so backgrounds stay in colours 0-7 and
nothing blinks. The output is the same on every run.

Usage: tools/make_demo_pack.py [output directory]
"""

import math
import pathlib
import sys

OUT = pathlib.Path(__file__).resolve().parent.parent / "examples" / "demo"
COLS = 80
GROUP = "packview"
DATE = "20260101"

(BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY,
 DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE) = range(16)

# Code page 437.
FULL, DARK, MEDIUM, LIGHT = 0xDB, 0xB2, 0xB1, 0xB0
UPPER, LOWER = 0xDF, 0xDC
SPACE = 0x20


def cp437(text):
    return text.encode("cp437") if isinstance(text, str) else bytes(text)


class Rng:
    """A small xorshift generator, so the pack comes out the same everywhere."""

    def __init__(self, seed):
        self.state = seed or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n

    def chance(self, p):
        return self.next() / 4294967296.0 < p

    def uniform(self):
        return self.next() / 4294967296.0


class Art:
    """Cells of a piece, with a layer of pixels drawn over them."""

    def __init__(self, rows):
        self.rows = rows
        self.cells = [[None] * COLS for _ in range(rows)]
        self.px = [[None] * COLS for _ in range(rows * 2)]

    # Cells: (code, fore, back); None is a cell never written (black).
    def put(self, row, col, text, fore, back=BLACK):
        for i, code in enumerate(cp437(text)):
            if 0 <= row < self.rows and 0 <= col + i < COLS:
                self.cells[row][col + i] = (code, fore, back)

    def get(self, row, col):
        return self.cells[row][col] or (SPACE, GREY, BLACK)

    def is_blank(self, row, col):
        code, _, back = self.get(row, col)
        return code in (SPACE, 0) and back == BLACK

    # Pixels: x 0-79, y 0 to 2*rows-1; a colour 0-15, None for see-through.
    def plot(self, x, y, colour):
        if 0 <= x < COLS and 0 <= y < self.rows * 2:
            self.px[y][x] = colour

    def pixel_colour(self, x, y):
        """The colour a pixel shows once the piece is flattened."""
        if self.px[y][x] is not None:
            return self.px[y][x]
        code, fore, back = self.get(y // 2, x)
        return cell_half_colour(code, fore, back, y % 2)

    def flatten(self):
        """Turns the pixel layer into half-block cells and empties it."""
        for row in range(self.rows):
            for col in range(COLS):
                top, bottom = self.px[2 * row][col], self.px[2 * row + 1][col]
                if top is None and bottom is None:
                    continue
                if top is None:
                    top = self.pixel_colour(col, 2 * row)
                if bottom is None:
                    bottom = self.pixel_colour(col, 2 * row + 1)
                self.cells[row][col] = half_blocks(top, bottom)
                self.px[2 * row][col] = self.px[2 * row + 1][col] = None


def cell_half_colour(code, fore, back, lower):
    """The colour that one half of a cell mostly shows."""
    if code == FULL or code == DARK:
        return fore
    if code == UPPER:
        return back if lower else fore
    if code == LOWER:
        return fore if lower else back
    if code == MEDIUM:
        return fore if fore < 8 and back == BLACK else back
    return back


def half_blocks(top, bottom):
    """A cell showing colour top over colour bottom. Backgrounds are 0-7 only,
    so of two bright colours the lower one gives way to its dark twin."""
    if top == bottom:
        return (FULL, top, BLACK) if top else (SPACE, GREY, BLACK)
    if bottom < 8:
        return (UPPER, top, bottom)
    if top < 8:
        return (LOWER, bottom, top)
    return (UPPER, top, bottom - 8)


# ANSI colour numbers of the text-mode colours (bits 0 and 2 exchanged).
ANSI_NUMBER = (0, 4, 2, 6, 1, 5, 3, 7)


def sgr(state, fore, back):
    """Parameters that take the colours from state to (fore, back)."""
    cur_fore, cur_back = state
    params = []
    if cur_fore >= 8 and fore < 8:
        params.append(0)
        cur_fore, cur_back = GREY, BLACK
    if fore >= 8 and cur_fore < 8:
        params.append(1)
        cur_fore += 8
    if (cur_fore & 7) != (fore & 7):
        params.append(30 + ANSI_NUMBER[fore & 7])
    if cur_back != back:
        params.append(40 + ANSI_NUMBER[back])
    assert len(params) <= 4
    return params


def encode_ansi(art):
    """The piece as ANSI text: one line per row, ending in CR LF, except a row
    whose last column is drawn, which the cursor's wrap already ends."""
    out = bytearray(b"\x1b[0m")
    state = (GREY, BLACK)
    for row in range(art.rows):
        last = max((c for c in range(COLS) if not art.is_blank(row, c)), default=-1)
        col = 0
        while col <= last:
            if art.is_blank(row, col):
                run = col
                while art.is_blank(row, run):
                    run += 1
                if run - col >= 3:
                    out += b"\x1b[%dC" % (run - col)
                    col = run
                    continue
            code, fore, back = art.get(row, col)
            if code in (SPACE, 0):
                fore = state[0]  # a blank shows no foreground
            assert code not in (0x0A, 0x0D, 0x1A, 0x1B)
            if (fore, back) != state:
                out += b"\x1b[" + b";".join(b"%d" % p for p in sgr(state, fore, back)) + b"m"
                state = (fore, back)
            out.append(code)
            col += 1
        if last < COLS - 1 and row < art.rows - 1:
            out += b"\r\n"
    if state != (GREY, BLACK):
        out += b"\x1b[0m"
    return bytes(out)


def sauce(title, author, data_size, rows):
    """A SAUCE record for an 80-column ANSi file, behind its end-of-file mark."""

    def field(text, size):
        raw = cp437(text)
        assert len(raw) <= size
        return raw + b" " * (size - len(raw))

    rec = b"SAUCE00" + field(title, 35) + field(author, 20) + field(GROUP, 20)
    rec += DATE.encode("ascii")
    rec += data_size.to_bytes(4, "little")
    rec += bytes([1, 0])  # data type character, file type ANSi
    rec += (80).to_bytes(2, "little") + rows.to_bytes(2, "little")
    rec += bytes(4)  # TInfo3, TInfo4
    rec += bytes([0, 0])  # no comment lines, no flags
    rec += b"IBM VGA".ljust(22, b"\0")
    assert len(rec) == 128
    return b"\x1a" + rec


def encode_bin(art):
    assert art.rows == 25
    out = bytearray()
    for row in range(25):
        for col in range(COLS):
            code, fore, back = art.get(row, col)
            out += bytes([code, back * 16 + fore])
    return bytes(out)


# -- shared drawing helpers ---------------------------------------------------

def disc(art, cx, cy, r, colour_at):
    """Fills a circle of pixels; colour_at(dx, dy) gives each pixel's colour."""
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            if dx * dx + dy * dy <= r * r:
                c = colour_at(dx, dy)
                if c is not None:
                    art.plot(x, y, c)


BAYER4 = ((0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9), (15, 7, 13, 5))


def ramp_cell(ramp, level, row, col, rng):
    """A cell of a shading ramp at level 0..1, dithered between its steps (an
    ordered pattern, loosened a little) so that a gradient has no hard edges."""
    pos = max(0.0, min(1.0, level)) * (len(ramp) - 1)
    step = int(pos)
    threshold = (BAYER4[row % 4][col % 4] + 0.5) / 16 + (rng.uniform() - 0.5) * 0.3
    if step + 1 < len(ramp) and pos - step > threshold:
        step += 1
    return ramp[step]


# -- SKYLINE.ANS: a harbour town at dusk -------------------------------------

SKY_RAMP = [
    (SPACE, GREY, BLACK),
    (LIGHT, BLUE, BLACK), (MEDIUM, BLUE, BLACK), (DARK, BLUE, BLACK),
    (SPACE, GREY, BLUE),
    (LIGHT, MAGENTA, BLUE), (MEDIUM, MAGENTA, BLUE), (DARK, MAGENTA, BLUE),
    (SPACE, GREY, MAGENTA),
    (LIGHT, RED, MAGENTA), (MEDIUM, RED, MAGENTA), (DARK, RED, MAGENTA),
    (SPACE, GREY, RED),
    (LIGHT, LRED, RED), (MEDIUM, LRED, RED),
    (LIGHT, YELLOW, RED), (MEDIUM, YELLOW, RED), (DARK, YELLOW, RED),
]

WATERLINE = 200  # pixel row of the harbour's surface (text row 100)


def interpolate(stops, v):
    """Piecewise linear through (v, value) stops, flat beyond the ends."""
    if v <= stops[0][0]:
        return stops[0][1]
    for (v0, a), (v1, b) in zip(stops, stops[1:]):
        if v <= v1:
            return a + (b - a) * (v - v0) / (v1 - v0)
    return stops[-1][1]


def skyline():
    rows = 150
    art = Art(rows)
    rng = Rng(1987)
    water_row = WATERLINE // 2

    # Sky: black and starry at the top, deepening through blue and magenta
    # into the red and yellow glow behind the town.
    stops = [(20, 0), (44, 4), (60, 8), (72, 12), (86, len(SKY_RAMP) - 1)]
    for row in range(water_row):
        level = interpolate(stops, row) / (len(SKY_RAMP) - 1)
        for col in range(COLS):
            art.cells[row][col] = ramp_cell(SKY_RAMP, level, row, col, rng)

    # The moon and its halo.
    mx, my, mr = 60, 26, 9.5
    for row in range(0, 26):
        for col in range(40, 80):
            d = math.hypot(col + 0.5 - mx, (row + 0.5) * 2 - my)
            if art.is_blank(row, col) and d < mr + 4.5:
                art.cells[row][col] = (LIGHT, BLUE, BLACK)

    def moon(dx, dy):
        craters = ((-3, -4, 2.2), (3, 1, 1.6), (-2, 4, 1.4), (4, -5, 1.0), (-6, 0, 1.2))
        for cx, cy, cr in craters:
            if (dx - cx) ** 2 + (dy - cy) ** 2 < cr * cr:
                return GREY
        return GREY if dx * 0.55 + dy * 0.45 > 5.2 else WHITE

    disc(art, mx, my, mr, moon)

    # Stars in the dark part of the sky, thinning out towards the glow.
    stars = [(0xFA, DGREY), (0xFA, GREY), (ord("."), GREY), (0xF9, WHITE),
             (ord("+"), LCYAN), (0xFA, LBLUE), (ord("*"), WHITE), (0x0F, YELLOW)]
    for row in range(0, 40):
        for col in range(COLS):
            density = 0.05 if row < 24 else 0.02
            if art.is_blank(row, col) and rng.chance(density):
                code, fore = stars[min(rng.below(len(stars)), rng.below(len(stars)))]
                art.put(row, col, [code], fore)

    # Long evening clouds, dark against the glow and lit from below.
    for cx0, cy0, half_w, half_h in ((14, 120, 12, 2.4), (48, 112, 18, 3.4),
                                     (31, 132, 11, 2.0), (70, 128, 9, 2.2),
                                     (66, 104, 7, 1.6)):
        for y in range(int(cy0 - half_h) - 1, int(cy0 + half_h) + 2):
            for x in range(cx0 - half_w - 1, cx0 + half_w + 2):
                wobble = 0.6 * math.sin(x * 0.7 + cy0)
                h = half_h + wobble
                e = ((x - cx0) / half_w) ** 2 + ((y - cy0) / h) ** 2
                if e <= 1:
                    below = ((x - cx0) / half_w) ** 2 + ((y + 1 - cy0) / h) ** 2
                    art.plot(x, y, LRED if below > 1 and y > cy0 else MAGENTA if y < cy0 - 1 else BLUE)

    # The piece's title, small, in the dark sky.
    for row in (2, 3, 4, 5):
        art.put(row, 2, " " * 24, GREY)
    art.put(3, 4, "h a r b o u r", DGREY)
    art.put(4, 10, "l i g h t s", GREY)
    art.put(4, 8, [0xFA], LBLUE)
    art.flatten()

    # Two mountain ranges against the glow, snow on the far peaks.
    def ridge(x, base, waves):
        return base - sum(a * math.sin(x * f + p) for a, f, p in waves)

    far = [(8, 0.07, 0.4), (5, 0.19, 2.1), (3, 0.41, 1.3)]
    near = [(4, 0.11, 4.0), (3, 0.29, 0.7), (2, 0.63, 2.9)]
    for x in range(COLS):
        y0 = int(ridge(x, 165, far))
        for y in range(y0, WATERLINE):
            art.plot(x, y, BLUE)
        if y0 < 155:
            for y in range(y0, y0 + 2 + (x % 3 == 0)):
                art.plot(x, y, GREY)
        for y in range(int(ridge(x, 181, near)), WATERLINE):
            art.plot(x, y, BLACK)
    art.flatten()

    # The town: a row of houses behind, taller blocks in front, all dark with
    # lit windows; on the harbour office a radio mast with red lights.
    def building(x0, w, h, wall, lights, lit_share):
        top = WATERLINE - h
        for y in range(top, WATERLINE):
            for x in range(x0, min(COLS, x0 + w)):
                art.plot(x, y, wall)
        for y in range(top + 2, WATERLINE - 2, 3):
            for x in range(x0 + 1, min(COLS, x0 + w) - 1, 2):
                if rng.chance(lit_share):
                    art.plot(x, y, lights[rng.below(len(lights))])

    x = 0
    while x < COLS:
        w = 3 + rng.below(5)
        building(x, w, 16 + rng.below(12), DGREY, [BROWN, BROWN, RED], 0.3)
        x += w
    x = 1
    office = None
    while x < COLS - 14:
        w = 4 + rng.below(6)
        h = 8 + rng.below(14)
        if office is None and x >= 14:
            office, w, h = x, 7, 34
        building(x, w, h, BLACK, [YELLOW, YELLOW, YELLOW, LCYAN, WHITE], 0.5)
        x += w + rng.below(3)
    mast = office + 3
    for y in range(WATERLINE - 58, WATERLINE - 34):
        art.plot(mast, y, BLACK)
    for y in range(WATERLINE - 40, WATERLINE - 34):
        art.plot(mast - 1, y, BLACK)
        art.plot(mast + 1, y, BLACK)
    art.plot(mast, WATERLINE - 59, LRED)
    art.plot(mast, WATERLINE - 47, RED)

    # A lighthouse on the breakwater to the right.
    for x in range(62, COLS):
        art.plot(x, WATERLINE - 2, DGREY)
        art.plot(x, WATERLINE - 1, DGREY)
    base = WATERLINE - 2
    for y in range(base - 28, base):
        half = 1 + (y - (base - 28)) // 10
        for x in range(71 - half, 72 + half):
            art.plot(x, y, WHITE if ((base - y) // 4) % 2 else RED)
    for x in range(69, 74):
        art.plot(x, base - 29, BLACK)
    art.plot(71, base - 31, YELLOW)
    art.plot(71, base - 30, YELLOW)
    art.plot(70, base - 31, BLACK)
    art.plot(72, base - 31, BLACK)
    art.flatten()
    # The harbour: everything above the surface mirrored, rippled and dimmed,
    # with a path of moonlight across it.
    dim = {WHITE: GREY, GREY: DGREY, YELLOW: BROWN, LCYAN: CYAN, LRED: RED,
           LMAGENTA: MAGENTA, LBLUE: BLUE, DGREY: BLUE, LGREEN: GREEN}
    deep = {WHITE: GREY, GREY: DGREY, YELLOW: BROWN, BROWN: RED, RED: MAGENTA,
            MAGENTA: BLUE, CYAN: BLUE, DGREY: BLUE}
    depth_end = 282
    scene = [[art.pixel_colour(x, y) for x in range(COLS)] for y in range(WATERLINE)]
    for row in range(water_row, rows):
        for col in range(COLS):
            art.cells[row][col] = None
    for y in range(WATERLINE, depth_end):
        d = y - WATERLINE
        src = WATERLINE - 1 - int(d * 0.85)
        shift = int(round(math.sin(d * 0.9) * (0.5 + d / 40)))
        for x in range(COLS):
            c = scene[src][min(COLS - 1, max(0, x + shift))]
            if d > 2:
                c = dim.get(c, c)
            if d > 30:
                c = deep.get(c, c)
            if d > 55:
                c = deep.get(c, c)
            # Dark troughs between long, slow swells.
            swell = math.sin(x * 0.23 + d * 1.3) + math.sin(x * 0.05 - d * 0.4)
            if swell > 1.2 - d / 160:
                c = BLACK if c != BLACK else BLUE
            art.plot(x, y, c)
    # Moonlight: glints that spread out as they come nearer.
    for y in range(WATERLINE + 2, depth_end):
        d = y - WATERLINE
        spread = 1 + d // 7
        for _ in range(1 + d // 30):
            if rng.chance(0.7):
                w = 1 + rng.below(2 + d // 16)
                x0 = mx - spread + rng.below(2 * spread + 1) - w // 2
                colour = WHITE if rng.chance(0.35) else GREY
                for x in range(x0, x0 + w):
                    art.plot(x, y, colour)
    art.flatten()

    # The near shore: a jetty with two lamps, reeds, and the dark bank.
    shore = depth_end
    for x in range(COLS):
        h = 4 + int(2 * math.sin(x * 0.21) + 1.5 * math.sin(x * 0.53 + 1))
        for y in range(shore + 6 - h, 2 * rows):
            art.plot(x, y, BLACK)
    for x in range(0, 38):
        art.plot(x, shore - 2, BROWN)
        art.plot(x, shore - 1, BROWN)
    for x in range(2, 38, 7):
        for y in range(shore, shore + 6):
            art.plot(x, y, BROWN)
    lamps = (9, 30)
    for lamp in lamps:
        for y in range(shore - 14, shore - 2):
            art.plot(lamp, y, DGREY)
        for x in (lamp - 1, lamp, lamp + 1):
            art.plot(x, shore - 16, DGREY)
        art.plot(lamp, shore - 15, YELLOW)
    for x in range(46, 80, 2):
        if rng.chance(0.7):
            h = 5 + rng.below(12)
            for y in range(shore + 4 - h, shore + 4):
                art.plot(x, y, GREEN)
            if h > 8:
                art.plot(x, shore + 4 - h, BROWN)
                art.plot(x, shore + 5 - h, BROWN)
    art.flatten()
    for lamp in lamps:
        row = (shore - 15) // 2
        for col, code in ((lamp - 2, LIGHT), (lamp - 1, MEDIUM), (lamp + 1, MEDIUM),
                          (lamp + 2, LIGHT)):
            art.put(row, col, [code], YELLOW, art.get(row, col)[2])

    art.put(rows - 2, 53, "halftone", DGREY)
    art.put(rows - 2, 62, [0xFA], BLUE)
    art.put(rows - 2, 64, "packview demo", DGREY)
    return art


# -- PACKLOGO.ANS: the pack's logo over a striped sun --------------------------

LOGO_LETTERS = {
    # Lower-case letters on square pixels: four rows of ascender, ten of
    # x-height, four of descender.
    "p": "....|....|....|....|######.|#######|##...##|##...##|##...##|##...##|"
         "##...##|#######|######.|##.....|##.....|##.....|##.....|##.....",
    "a": "....|....|....|....|######.|#######|.....##|.....##|.######|#######|"
         "##...##|##...##|#######|.######|....|....|....|....",
    "c": "....|....|....|....|.######|#######|##.....|##.....|##.....|##.....|"
         "##.....|##.....|#######|.######|....|....|....|....",
    "k": "##.....|##.....|##.....|##.....|##...##|##..##.|##.##..|####...|"
         "###....|####...|##.##..|##..##.|##...##|##...##|....|....|....|....",
    "v": "....|....|....|....|##...##|##...##|##...##|##...##|##...##|.##.##.|"
         ".##.##.|.##.##.|..###..|...#...|....|....|....|....",
    "i": "##|##|..|..|##|##|##|##|##|##|##|##|##|##|..|..|..|..",
    "e": "....|....|....|....|.#####.|#######|##...##|##...##|#######|######.|"
         "##.....|##.....|#######|.######|....|....|....|....",
    "w": "....|....|....|....|##.....##|##.....##|##.....##|##..#..##|##.###.##|"
         "##.###.##|##.###.##|#########|.###.###.|..#...#..|....|....|....|....",
}

CHROME_RAMP = (  # full cells of the letters by text row, from the top
    (FULL, WHITE, BLACK), (FULL, WHITE, BLACK), (DARK, WHITE, CYAN),
    (FULL, LCYAN, BLACK), (DARK, LCYAN, CYAN), (MEDIUM, LCYAN, CYAN),
    (LIGHT, LCYAN, CYAN), (DARK, CYAN, BLUE), (MEDIUM, CYAN, BLUE),
)
CHROME_PIXEL = (WHITE,) * 6 + (LCYAN,) * 6 + (CYAN,) * 6


def draw_word(art, word, top_row, gap, shadow):
    """Big letters from LOGO_LETTERS, centred, with a shadow down and right."""
    glyphs = []
    for ch in word:
        lines = LOGO_LETTERS[ch].split("|")
        width = max(len(line) for line in lines)
        glyphs.append([line.ljust(width, ".") for line in lines])
    total = sum(len(g[0]) for g in glyphs) + gap * (len(glyphs) - 1)
    left = (COLS - total - 1) // 2
    ink = set()
    x = left
    for g in glyphs:
        for py, line in enumerate(g):
            for px, bit in enumerate(line):
                if bit == "#":
                    ink.add((x + px, top_row * 2 + py))
        x += len(g[0]) + gap
    for px, py in ink:
        if (px + 1, py + 1) not in ink:
            art.plot(px + 1, py + 1, shadow)
    art.flatten()
    for px, py in ink:
        row = py // 2
        k = row - top_row
        if (px, 2 * row) in ink and (px, 2 * row + 1) in ink:
            art.put(row, px, [CHROME_RAMP[k][0]], CHROME_RAMP[k][1], CHROME_RAMP[k][2])
        else:
            art.plot(px, py, CHROME_PIXEL[py - top_row * 2])
    art.flatten()


def packlogo():
    rows = 25
    art = Art(rows)
    rng = Rng(2026)
    horizon = 15  # text row of the horizon

    for row in range(horizon):
        for col in range(COLS):
            if rng.chance(0.04):
                art.put(row, col, [0xFA if rng.chance(0.7) else ord(".")],
                        [DGREY, GREY, LBLUE][rng.below(3)])

    # The sun: bands from yellow to magenta, cut by dark stripes that widen
    # towards the horizon.
    cx, cy, r = 40, horizon * 2 - 1, 22
    bands = [YELLOW, YELLOW, YELLOW, LRED, LRED, RED, LMAGENTA, MAGENTA]
    gaps = {1, 2, 3, 6, 7, 10, 11, 14, 18}  # pixel rows above the horizon
    for y in range(0, horizon * 2):
        for x in range(COLS):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            if dx * dx + dy * dy <= r * r and horizon * 2 - 1 - y not in gaps:
                t = (y - (cy - r)) / r
                art.plot(x, y, bands[min(len(bands) - 1, int(t * len(bands)))])
    art.flatten()

    draw_word(art, "packview", 2, 2, BLUE)

    # The floor: a grid running to the horizon, its cross lines closing up
    # with the distance.
    for col in range(COLS):
        art.put(horizon, col, [UPPER], LMAGENTA)
    top = horizon * 2 + 1
    for y in range(top + 2, rows * 2):
        t = (y - top + 2) / (rows * 2 - top + 2)
        for xb in range(-200, 281, 30):
            art.plot(int(round(cx + (xb - cx) * t)), y, MAGENTA)
    for d in (2, 5, 9, 15):
        for x in range(COLS):
            art.plot(x, top + d, MAGENTA)
    art.flatten()

    def caption(row, runs):
        width = sum(len(t) for t, _ in runs)
        col = (COLS - width) // 2
        art.put(row, col - 1, " " * (width + 2), GREY)
        for text, fore in runs:
            art.put(row, col, text, fore)
            col += len(text)

    caption(horizon - 2, [("\u2500\u2500\u2500 ", DGREY), ("the demo pack", LCYAN),
                          (" \u2500\u2500\u2500", DGREY)])
    caption(horizon + 5, [("ansi", WHITE), (" \u00b7 ", LMAGENTA), ("bin", WHITE),
                          (" \u00b7 ", LMAGENTA), ("sauce", WHITE), (" \u00b7 ", LMAGENTA),
                          ("smooth scrolling", WHITE)])
    caption(rows - 2, [("logo ", DGREY), ("scanline", GREY), ("  art ", DGREY),
                       ("halftone", GREY), ("  words ", DGREY), ("quill", GREY)])
    return art


# -- NFO.ANS: the pack's info sheet -----------------------------------------

class Writer:
    """ANSI text written by hand: colours, text, line ends and cursor moves."""

    def __init__(self):
        self.out = bytearray(b"\x1b[0m")
        self.state = (GREY, BLACK)

    def colour(self, fore, back=BLACK):
        if (fore, back) != self.state:
            params = sgr(self.state, fore, back)
            self.out += b"\x1b[" + b";".join(b"%d" % p for p in params) + b"m"
            self.state = (fore, back)

    def text(self, text, fore=None, back=BLACK):
        if fore is not None:
            self.colour(fore, back)
        self.out += cp437(text)

    def esc(self, seq):
        self.out += b"\x1b[" + seq.encode("ascii")

    def newline(self):
        self.out += b"\r\n"


NFO_WIDTH = 76  # the frame spans columns 2 to 77
NFO_SECTIONS = [
    ("about", [
        [("This pack was drawn for ", GREY), ("packview", WHITE),
         (", a viewer for text-mode art packs.", GREY)],
        [("Put the files in a folder with your own .ANS and .BIN art and run", GREY)],
        [("packview there: the menu lists every piece with its author and", GREY)],
        [("title, taken from the SAUCE record when the file has one.", GREY)],
    ]),
    ("files", [
        [("SKYLINE  ", WHITE), ("ans  ", CYAN), ("Harbour Lights: a town at dusk, 150 rows", GREY)],
        [("PACKLOGO ", WHITE), ("ans  ", CYAN), ("the pack's logo over a striped sun", GREY)],
        [("NFO      ", WHITE), ("ans  ", CYAN), ("this sheet, drawn with cursor moves", GREY)],
        [("SCREEN   ", WHITE), ("bin  ", CYAN), ("Ringside: a ringed planet, raw screen cells", GREY)],
        [],
        [("This sheet has no SAUCE record, so the menu gives it the", DGREY)],
        [("placeholder author and title that such files get.", DGREY)],
    ]),
    ("keys", [
        [("\x18 \x19        ", YELLOW), ("move the highlight; in a piece, scroll it", GREY)],
        [("PgUp PgDn  ", YELLOW), ("turn the list a page at a time", GREY)],
        [("Enter      ", YELLOW), ("look at the highlighted piece, and back", GREY)],
        [("F6         ", YELLOW), ("normal colours, grey scale, flat grey", GREY)],
        [("Esc        ", YELLOW), ("back to the list; from the list, quit", GREY)],
        [],
        [("A held arrow speeds the view up; let go and it coasts to a", DGREY)],
        [("stop, bouncing off the top and the bottom of the piece.", DGREY)],
    ]),
    ("credits", [
        [("logo ", DGREY), ("scanline", WHITE), ("    art ", DGREY), ("halftone", WHITE),
         ("    words ", DGREY), ("quill", WHITE)],
        [("Made with tools/make_demo_pack.py; the pack is licensed like", GREY)],
        [("packview itself (MIT licence).", GREY)],
    ]),
]


def nfo():
    w = Writer()
    frame = BLUE

    def bar(left, fill, right):
        w.esc("2C")
        w.text(bytes([left]) + bytes([fill]) * (NFO_WIDTH - 2) + bytes([right]), frame)
        w.newline()

    bar(0xC9, 0xCD, 0xBB)  # the side walls come last, by cursor position
    w.newline()
    # The banner: a shaded bar with the pack's name cut into it.
    name = " packview \u00b7 demo pack "
    side = (NFO_WIDTH - 8 - len(name)) // 2
    shade = [(LIGHT, BLUE), (MEDIUM, BLUE), (DARK, BLUE), (FULL, BLUE)]
    w.esc("6C")
    for i in range(side):
        code, fore = shade[min(3, i * 4 // side)]
        w.text([code], fore)
    w.text(name, WHITE, BLUE)
    for i in range(side):
        code, fore = shade[3 - min(3, i * 4 // side)]
        w.text([code], fore)
    w.newline()
    # A date stamp hung under the banner's right end, by saving the cursor,
    # jumping there and coming back.
    w.esc("s")
    w.esc("%dC" % (NFO_WIDTH - 11))
    w.text("2026", DGREY)
    w.esc("u")
    w.newline()

    for title, body in NFO_SECTIONS:
        w.esc("5C")
        w.text([0xFE], LCYAN)
        w.text(" " + title, WHITE)
        # Underline the heading on the row below, then step back up.
        w.esc("B")
        w.esc("%dD" % (len(title) + 2))
        w.text([0xC4] * (len(title) + 2) + [0xC4] * 4 + [0xFA], BLUE)
        w.esc("A")
        w.newline()
        w.newline()
        for runs in body:
            if runs:
                w.esc("7C")
                for text, fore in runs:
                    w.text(text, fore)
            w.newline()
        w.newline()

    bar(0xC8, 0xCD, 0xBC)
    rows_drawn = 5 + sum(3 + len(body) for _, body in NFO_SECTIONS) + 1
    w.esc("s")
    for row in range(2, rows_drawn):
        w.esc("%d;3H" % row)
        w.text([0xBA], frame)
        w.esc("%d;78H" % row)
        w.text([0xBA], frame)
    w.esc("u")
    w.colour(GREY)
    return bytes(w.out), rows_drawn


# -- SCREEN.BIN: a ringed planet -----------------------------------------------

def ringside():
    art = Art(25)
    rng = Rng(4711)

    # A faint band of dust across the sky, then the stars.
    for row in range(25):
        for col in range(COLS):
            d = abs((col - 2.2 * row) - 18) / 14
            if d < 1 and rng.chance(0.8 - d * 0.7):
                art.cells[row][col] = (LIGHT if d > 0.3 else MEDIUM, BLUE, BLACK)
    for row in range(25):
        for col in range(COLS):
            if rng.chance(0.035):
                code = [0xFA, 0xFA, ord("."), 0xF9, ord("+"), ord("*")][rng.below(6)]
                back = art.get(row, col)[2]
                art.put(row, col, [code], [DGREY, GREY, WHITE, LCYAN][rng.below(4)], back)

    cx, cy, r = 47, 25, 15.5
    ring_in, ring_out, tilt = 20.0, 31.0, 0.32
    ring_colours = [DGREY, GREY, GREY, WHITE, GREY, DGREY, GREY, WHITE, GREY]

    def ring(x, y, front):
        dx, dy = x + 0.5 - cx, (y + 0.5 - cy) / tilt
        d = math.hypot(dx, dy)
        if not ring_in <= d <= ring_out or (dy > 0) != front:
            return None
        band = int((d - ring_in) / (ring_out - ring_in) * len(ring_colours))
        if band == 5:
            return None  # the gap between the inner and the outer ring
        return ring_colours[min(band, len(ring_colours) - 1)]

    for y in range(50):
        for x in range(COLS):
            c = ring(x, y, False)
            if c is not None:
                art.plot(x, y, c)

    bands = [YELLOW, YELLOW, BROWN, YELLOW, LRED, BROWN, BROWN, RED, BROWN, YELLOW, BROWN]
    darker = {YELLOW: BROWN, LRED: RED, BROWN: RED, RED: MAGENTA, WHITE: GREY}

    def planet(dx, dy):
        lat = (dy + r) / (2 * r)
        wave = 0.02 * math.sin(dx * 0.5)
        c = bands[min(len(bands) - 1, int((lat + wave) * len(bands)))]
        light = (dx * 0.7 + dy * 0.5) / r
        if light > 0.3:
            c = darker.get(c, c)
        if light > 0.8:
            c = darker.get(c, c)
        return c

    disc(art, cx, cy, r, planet)
    # A storm in the southern bands.
    disc(art, cx - 5, cy + 6, 2.2, lambda dx, dy: LRED if dx < 0.5 else RED)

    for y in range(50):
        for x in range(COLS):
            c = ring(x, y, True)
            if c is not None:
                # The planet's shadow falls across the back of the near ring.
                if x > cx + 4 and y < cy + 5 and c != DGREY:
                    c = DGREY
                art.plot(x, y, c)

    # A small moon, lit from the same side.
    disc(art, 12, 10, 4.2, lambda dx, dy: GREY if dx + dy > 2.5 else WHITE)
    art.plot(11, 9, GREY)
    art.flatten()

    art.put(22, 2, " " * 18, GREY)
    art.put(23, 2, " " * 18, GREY)
    art.put(22, 3, "r i n g s i d e", GREY)
    art.put(23, 3, "halftone", DGREY)
    art.put(23, 12, [0xFA], BLUE)
    art.put(23, 14, "packview", DGREY)
    return art


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else OUT
    out.mkdir(parents=True, exist_ok=True)
    pieces = []  # (file name, bytes, rows)

    art = skyline()
    data = encode_ansi(art)
    pieces.append(("SKYLINE.ANS", data + sauce("Harbour Lights", "halftone", len(data), art.rows),
                   art.rows))
    art = packlogo()
    data = encode_ansi(art)
    pieces.append(("PACKLOGO.ANS",
                   data + sauce("packview demo pack", "scanline", len(data), art.rows), art.rows))
    data, rows = nfo()
    pieces.append(("NFO.ANS", data, rows))
    pieces.append(("SCREEN.BIN", encode_bin(ringside()), 25))

    # A viewer reads at most 65535 bytes and 400 rows of a piece.
    for name, data, rows in pieces:
        if len(data) >= 65535 or rows >= 400:
            print(f"{name}: {len(data)} bytes, {rows} rows: too big", file=sys.stderr)
            return 1
    for name, data, _ in pieces:
        (out / name).write_bytes(data)
        print(f"wrote {out / name} ({len(data)} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
