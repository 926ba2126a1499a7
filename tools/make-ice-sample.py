#!/usr/bin/env python3
"""Writes samples/ICECOLOR.ANS, the sample drawn with iCE colours: ANSI art
whose blink bit (ESC[5m) stands for the eight bright backgrounds, and a
SAUCE record that says so (TFlags bit 0, "non-blink mode"; SAUCE revision 5
by ACiD). `kro --ice` and `bulletin2png --ice` show it as drawn; plain
`kro` shows those cells blinking over the dark colours, as a caller's PC
does, and `kro --check` warns of that. Run it from anywhere:

    python3 tools/make-ice-sample.py

The same bytes on every run (the date in the record is fixed).
"""
import os
import struct

ESC = "\x1b["
WIDTH = 78  # the art's columns, from column 2: every line ends before column 80


def sgr(*params):
    return ESC + ";".join(str(p) for p in params) + "m"


def art_row(spans, base=None, pattern=" "):
    """A row of the picture: `pattern` repeated across it in the SGR `base`
    (a bright blue sky when not given), then (first column, last column, SGR)
    spans of blanks over it; columns count from 0 at the picture's left edge."""
    cells = [(base or sgr(0, 5, 44), (pattern * WIDTH)[c]) for c in range(WIDTH)]
    for start, end, look in spans:
        for c in range(start, end + 1):
            cells[c] = (look, " ")
    out, pen = " ", None
    for look, char in cells:
        if look != pen:
            out += look
            pen = look
        out += char
    return out + sgr(0)


def swatches(lead, blink):
    """The eight ANSI backgrounds 40-47, dark or (with the blink bit) bright,
    each labelled with its parameters."""
    out = lead
    for k in range(8):
        text = 37 if k in (0, 4) else 30  # light text on black and blue, black on the rest
        params = (0, 1, text, 40 + k) if text == 37 else (0, text, 40 + k)
        if blink:
            params = params[:1] + (5,) + params[1:]
        label = ("5;4%d" if blink else "4%d") % k
        out += sgr(*params) + label.center(8)
    return out + sgr(0)


sun, sun_mid = sgr(0, 5, 43), (50, 61)
cloud = sgr(0, 5, 47)
sea, wave = sgr(0, 44), sgr(0, 1, 36, 44)
lines = [
    ESC + "2J" + ESC + "1;1H" + sgr(0, 1, 37, 44) + "  iCE colours: the blink bit as a bright background" + ESC + "K" + sgr(0),
    "",
    " The eight backgrounds, ESC[4Xm:",
    swatches(" ", False),
    " And with the blink bit, ESC[5;4Xm: bright under iCE colours, else blinking:",
    swatches(" ", True),
    "",
    art_row([(8, 15, cloud), (53, 58, sun)]),
    art_row([(5, 19, cloud), (22, 26, cloud), sun_mid + (sun,)]),
    art_row([(9, 14, cloud), (49, 62, sun)]),
    art_row([(49, 62, sun)]),
    art_row([sun_mid + (sun,)]),
    art_row([(53, 58, sun)], sea, "~   ~~  "),
    art_row([(54, 57, sun)], wave, "  ~~   ~  ~~    ~ "),
    art_row([], sgr(0, 33, 5, 43), "\xb0 "),
    "",
    " Sky, clouds, sun and sand are bright backgrounds. Without --ice a caller's",
    " PC shows them blinking over blue, grey and brown, as plain kro does.",
    "",
    " kro --ice ICECOLOR.ANS",
    " bulletin2png --ice ICECOLOR.ANS ice.png",
]

body = "".join(line + "\r\n" for line in lines).encode("latin-1")


def field(text, size):
    return text.encode("latin-1").ljust(size, b" ")


record = (
    b"SAUCE00"
    + field("iCE colours", 35)
    + field("kro samples", 20)
    + field("", 20)
    + b"20260101"
    + struct.pack("<I", len(body))
    + bytes([1, 1])  # DataType Character, FileType ANSi
    + struct.pack("<HHHH", 80, len(lines), 0, 0)  # TInfo1 width, TInfo2 lines
    + bytes([0, 0x01])  # no comments; TFlags: iCE colours (non-blink mode)
    + b"IBM VGA".ljust(22, b"\0")
)
assert len(record) == 128

for line in lines:  # no line may reach column 80 (it would wrap)
    shown, i = 0, 0
    while i < len(line):
        if line.startswith(ESC, i):
            i += 2
            while not line[i].isalpha():
                i += 1
        else:
            shown += 1
        i += 1
    assert shown < 80, line

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "ICECOLOR.ANS")
with open(out, "wb") as f:
    f.write(body + b"\x1a" + record)
