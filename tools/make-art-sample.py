#!/usr/bin/env python3
"""Writes samples/HARBOUR.ANS, ANSI art written the way today's art editors
write it, for `kro --codes ansi`: lines far longer than 255 bytes (a line
holds several full 80-column rows, which wrap, and no line end between
them), LF alone at the lines' ends and none after the last, ESC[?7h first,
PabloDraw's 24-bit colours (ESC[0;R;G;Bt, each after the 16-colour sequence
it falls back to), ESC[s and ESC[u, ESC[2K, and the renditions 22, 39 and 49;
ESC[K; then a SAUCE record of 80 columns. Read this board's way (plain kro), the
255-byte cut and the staircase of the bare LFs spoil it; `kro --codes ansi`
and `bulletin2png --codes ansi` show it as drawn. Run it from anywhere:

    python3 tools/make-art-sample.py

The same bytes on every run (the date in the record is fixed).
"""
import os
import struct

ESC = "\x1b["
COLUMNS = 80


def sgr(*params):
    return ESC + ";".join(str(p) for p in params) + "m"


def rgb(background, r, g, b):
    """PabloDraw's 24-bit colour: 0 a background, 1 a foreground."""
    return ESC + "%d;%d;%d;%dt" % (0 if background else 1, r, g, b)


def sky_row(k, stars):
    """A row of the evening sky: dark blue to purple by 24-bit colour, after
    the 16-colour blue it falls back to; stars at the given columns."""
    cells = [" "] * COLUMNS
    for c in stars:
        cells[c] = "\xfa" if c % 3 else "*"
    fallback = sgr(0, 1, 37, 44 if k < 4 else 45)
    return fallback + rgb(True, 22 * k, 0, 150) + "".join(cells)


def skyline_row(k):
    """A row of the harbour's buildings: dark grey blocks with lit windows,
    their tops climbing as k grows, over the sky's blue."""
    out = ""
    for c in range(COLUMNS):
        height = (c * 7 % 11) + (3 if c % 9 < 5 else 0)
        if height + k >= 12:
            lit = (c + k) % 4 == 0
            out += (sgr(0, 1, 33, 40) + "\xfe") if lit else (sgr(0, 1, 30, 40) + "\xdb")
        else:
            out += sgr(0, 44) + " "
    return out


def sea_row(k):
    """A row of the sea: blue shades, the lights' reflections in yellow."""
    out = sgr(0, 36, 44)
    for c in range(COLUMNS):
        if (c + 3 * k) % 13 == 0:
            out += sgr(1, 33) + "\xb1" + sgr(22, 36)
        else:
            out += "\xb0\xb1\xb2 "[(c + k) % 4]
    return out


def ended(line):
    """A line's last row ends one column short, and ESC[K fills the rest in
    the colours then in force: a line end right after a full row would leave
    an empty row (the row wraps as its 80th column is written)."""
    cut = len(line)
    while True:
        cut -= 1
        if line[cut] != "m" or ESC not in line[max(0, cut - 12):cut]:
            break
        cut = line.rindex(ESC, 0, cut)  # a rendition at the end: the cell before it
    return line[:cut] + line[cut + 1:] + ESC + "K"


lines = [
    ESC + "?7h" + ESC + "2J" + ESC + "1;1H" + "".join(sky_row(k, [(k * 17 + 5 * j) % COLUMNS for j in range(4)])
                                                      for k in range(4)),
    "".join(sky_row(k, [(k * 13 + 9 * j) % COLUMNS for j in range(2)]) for k in range(4, 8)),
    "".join(skyline_row(k) for k in range(0, 4)),
    "".join(skyline_row(k) for k in range(4, 8)),
    "".join(sea_row(k) for k in range(0, 5)),
]
lines = [ended(line) for line in lines]
lines += [
    # The title over the last sea row: the row is drawn, the cursor saved at
    # its start goes back, and the title is written over the middle.
    ESC + "s" + sea_row(5) + ESC + "u" + ESC + "24C" + sgr(0, 1, 37, 44) + "  H A R B O U R   L I G H T S  "
    + sgr(39, 49) + sgr(0),
    # A row erased whole in the current colours, then the credits on it.
    sgr(0, 44) + "some text the next sequence erases" + ESC + "2K" + "\r" + ESC + "20C" + sgr(1, 37)
    + "kro --codes ansi HARBOUR.ANS" + sgr(0),
]

body = "\n".join(lines).encode("latin-1")


def field(text, size):
    return text.encode("latin-1").ljust(size, b" ")


record = (
    b"SAUCE00"
    + field("Harbour lights", 35)
    + field("kro samples", 20)
    + field("", 20)
    + b"20260101"
    + struct.pack("<I", len(body))
    + bytes([1, 1])  # DataType Character, FileType ANSi
    + struct.pack("<HHHH", COLUMNS, 23, 0, 0)  # TInfo1 width, TInfo2 lines
    + bytes([0, 0x02])  # no comments; TFlags: an 8-pixel font, not iCE
    + b"IBM VGA".ljust(22, b"\0")
)
assert len(record) == 128
assert all(len(line.encode("latin-1")) > 255 for line in lines[:5]), "the first lines are long"

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "HARBOUR.ANS")
with open(out, "wb") as f:
    f.write(body + b"\x1a" + record)
