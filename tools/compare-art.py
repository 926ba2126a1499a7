#!/usr/bin/env python3
"""The helper of tools/compare-art.sh: transforms of an art file, the shared
font, and the cell-by-cell comparison of two pictures. Standard library only.

Subcommands (each prints one line the driver reads, or writes a file):
  fontbin OUT.bin            a binary-text file of the 256 glyphs, white on black,
                             80 columns (4 rows), for ansilove to draw
  psf FONT.rgb OUT.psf       a PSF1 font (8x16, code page 437 order, no Unicode
                             table) from that drawing, as raw 8-bit RGB 640x64
  palette OUT.ppm            the sixteen VGA colours as a 16x1 picture (for -remap)
  variant STEPS IN OUT       IN with the transforms STEPS (comma-separated, in
                             order) applied; prints "edits N" (what the last
                             step changed)
  cells A.rgb AH B.rgb BH    compares two 640-pixel-wide raw RGB pictures of
                             AH and BH pixel rows in 8x16 cells; prints
                             "rows RA RB compared N differ D common M differ E
                             fill F diffrows ROW:CELLS,..." (N, D over the
                             taller picture; M, E over the rows both have; F
                             of the D: a blank cell in a colour in A, black in
                             B, as a scroll fill in the current background is)
  features IN                counts of the constructs the two programs read
                             differently; prints "name=count ..." (nonzero only)
  selftest                   the transforms against a table of cases

The transforms (see the driver's first comment for why each is fair):
  lf      a line feed without a carriage return becomes CR LF
  cr      a carriage return without a line feed is dropped
  cut     a line longer than 255 bytes is split where ansilove's cursor is at
          a column 0-79, by ESC[A CR LF ESC[<col>C (the cursor goes up, down
          to the row's start and right again; on the first row down first)
  cutall  the same split for every line over 40 bytes (a check: on a file
          without long lines neither picture may change)
  t24     ESC[...t (24-bit colour) removed
  su      ESC[s and ESC[u removed
  priv    ESC[?...h/l and other private-parameter sequences removed
  el0     ESC[K / ESC[0K removed
  el12    ESC[1K / ESC[2K removed
  sgr     SGR 22, 27, 39 and 49 removed from their sequences (a sequence left with
          no parameter is removed, as an empty one would reset)
  j2      ESC[2J removed
  edges   cursor moves past the 80x25 screen's edges stopped at the edge
  brace   "{" removed (the viewer never shows one)
"""
import re
import struct
import sys

ESC, LF, CR, TAB, SUB = 27, 10, 13, 9, 26
VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
CELL_W, CELL_H, COLUMNS = 8, 16, 80
LINE_LIMIT = 255  # the viewer's line: at most 255 bytes kept, the rest dropped
SPLIT_AT = 200    # where the cut transform starts looking for a place to split


def body_and_tail(data):
    """The bytes both programs read (up to the first Ctrl-Z) and the rest."""
    z = data.find(bytes([SUB]))
    return (data, b"") if z < 0 else (data[:z], data[z:])


CSI = re.compile(rb"\x1b\[([0-?]*)([ -/]*)([@-~])")


def tokens(body):
    """Standard control-sequence tokens: ('csi', bytes, params, final) or
    ('byte', bytes)."""
    i, n = 0, len(body)
    while i < n:
        if body[i] == ESC:
            m = CSI.match(body, i)
            if m:
                yield ("csi", m.group(0), m.group(1), m.group(3))
                i = m.end()
                continue
        yield ("byte", body[i:i + 1], None, None)
        i += 1


def drop_csi(pred):
    def run(body):
        out, edits = [], 0
        for kind, raw, params, final in tokens(body):
            if kind == "csi" and pred(params, final):
                edits += 1
                continue
            out.append(raw)
        return b"".join(out), edits
    return run


def t_lf(body):
    out = re.sub(rb"(?<!\r)\n", b"\r\n", body)
    return out, len(re.findall(rb"(?<!\r)\n", body))


def t_cr(body):
    return re.sub(rb"\r(?!\n)", b"", body), len(re.findall(rb"\r(?!\n)", body))


def t_sgr(body):
    out, edits = [], 0
    for kind, raw, params, final in tokens(body):
        if kind == "csi" and final == b"m" and params:
            parts = params.split(b";")
            kept = [p for p in parts if p.lstrip(b"0") not in (b"22", b"27", b"39", b"49")]
            if len(kept) != len(parts):
                edits += len(parts) - len(kept)
                if kept:
                    out.append(b"\x1b[" + b";".join(kept) + b"m")
                continue
        out.append(raw)
    return b"".join(out), edits


def strtonum(text):
    """ansilove's strtonum(s, 0, UINT32_MAX): the number, or 0 for anything
    that is not all digits."""
    return int(text) if text and text.isdigit() and int(text) <= 0xFFFFFFFF else 0


class AnsiloveCursor:
    """ansilove's (libansilove 1.3) ANSI loader as far as the cursor goes:
    what the cut transform needs to split a line where ansilove sees no
    change."""
    FINALS = b"HfABCDsuJmphlKt"

    def __init__(self, columns=COLUMNS):
        self.columns, self.column, self.row = columns, 0, 0
        self.saved = (0, 0)
        self.events = {}  # moves the two programs take differently, by name

    def run(self, body):
        """Yields, for each position i of body, whether ansilove is in text
        there and its row and column before the byte (after a pending
        wrap)."""
        n, i = len(body), 0
        while i < n:
            if self.column == self.columns:
                self.row, self.column = self.row + 1, 0
            c = body[i]
            yield i, True, self.row, self.column
            if c == LF:
                self.row, self.column = self.row + 1, 0
            elif c == CR:
                pass
            elif c == TAB:
                self.column += 8
            elif c == ESC:
                if i + 1 < n and body[i + 1] == ord("["):
                    start = i + 2
                    limit = min(n - start, 14)
                    j = None
                    for k in range(limit):
                        if body[start + k] in self.FINALS:
                            j = start + k
                            break
                    if j is None:
                        i = i + 3  # ESC, "[" and the byte after it are dropped
                        continue
                    self.act(body[start:j], body[j])
                    for k in range(i + 1, j + 1):
                        yield k, False, self.row, self.column
                    i = j + 1
                    continue
            else:
                self.column += 1
            i += 1

    def act(self, grab, final):
        final = chr(final)
        text = grab.decode("latin-1")
        if final in "Hf":
            line, col = 1, 1
            toks = [t for t in text.split(";") if t]
            if text.startswith(";"):
                col = strtonum(toks[0]) if toks else 1
            else:
                if toks:
                    line = strtonum(toks[0])
                if len(toks) > 1:
                    col = strtonum(toks[1])
            if line > 25 or col > self.columns:
                self.note("cup_off_screen")
            self.row, self.column = line - 1, col - 1
        elif final == "A":
            v = strtonum(text)
            self.row = max(self.row - (v or 1), 0)
        elif final == "B":
            v = strtonum(text)
            self.row += v or 1
        elif final == "C":
            v = strtonum(text)
            if self.column + (v or 1) >= self.columns:
                self.note("cuf_past_edge")
            self.column = min(self.column + (v or 1), self.columns)
        elif final == "D":
            v = strtonum(text)
            if self.column - (v or 1) < 0:
                self.note("cub_past_edge")
            self.column = max(self.column - (v or 1), 0)
        elif final == "s":
            self.saved = (self.row, self.column)
        elif final == "u":
            self.row, self.column = self.saved
        elif final == "J":
            if strtonum(text) == 2:
                self.row, self.column = 0, 0


    def note(self, name):
        self.events[name] = self.events.get(name, 0) + 1


def t_edges(body):
    """Cursor moves past the screen's edges made to stop at the edge, as
    the PC's ANSI driver stops them: a position beyond row 25 or column 80
    (the viewer ignores the move, ansilove goes there on its endless
    canvas), a move right past the last column (the viewer ignores it,
    ansilove stops one past the last column, so the next character wraps)
    or left past the first (the viewer ignores it, ansilove stops at the
    first)."""
    states = {i: (row, col) for i, text, row, col in AnsiloveCursor().run(body) if text}
    out, edits, last = [], 0, 0
    for m in CSI.finditer(body):
        params, final = m.group(1), m.group(3)
        if final not in b"HfCD" or not re.fullmatch(rb"[0-9;]*", params):
            continue
        new = None
        if final in b"Hf":
            parts = (params.split(b";") + [b"", b""])[:2]
            row = int(parts[0]) if parts[0] else 1
            col = int(parts[1]) if parts[1] else 1
            if row > 25 or col > COLUMNS:
                new = b"\x1b[%d;%d%s" % (min(row, 25), min(col, COLUMNS), final)
        elif m.start() in states:
            _, col = states[m.start()]
            n = int(params) if params.isdigit() and int(params) else 1
            if final == b"C" and col + n >= COLUMNS:
                new = b"\x1b[%dC" % (COLUMNS - 1 - col) if col < COLUMNS - 1 else b""
            elif final == b"D" and col - n < 0:
                new = b"\x1b[%dD" % col if col > 0 else b""
        if new is not None:
            out += [body[last:m.start()], new]
            last = m.end()
            edits += 1
    out.append(body[last:])
    return b"".join(out), edits


def t_brace(body):
    return body.replace(b"{", b""), body.count(b"{")


def t_cut(body, limit=LINE_LIMIT, split_at=SPLIT_AT):
    """Splits every line longer than the viewer keeps, where ansilove's
    cursor stands at a column 0-79 between two whole tokens (characters or
    control sequences), by ESC[A CR LF ESC[<col>C: ansilove goes up, ignores
    the CR, goes down to the start of the row and right again to the same
    column (none at column 0); the viewer ends its line there and goes on at
    the same place.
    Going up first keeps the viewer from scrolling at the split (a scroll
    fills the new row with the background then in force, not the one at the
    line's own end). On ansilove's first row, where it cannot go up, CR LF
    ESC[A ESC[<col>C. A line that still holds more than 255 bytes (no such
    place in it) is reported on standard error."""
    starts, pos = set(), 0
    for _, raw, _, _ in tokens(body):
        starts.add(pos)
        pos += len(raw)
    states = {i: (row, col) for i, text, row, col in AnsiloveCursor().run(body) if text}
    # The viewer's lines: up to a CR (and the LF after it); only lines longer
    # than it keeps are split.
    long_line = [False] * (len(body) + 1)
    for m in re.finditer(rb"[^\r]*(?:\r\n?|$)", body):
        if m.end() == m.start():
            break
        text_len = len(m.group(0).rstrip(b"\r\n"))
        for k in range(m.start(), m.end()):
            long_line[k] = text_len > limit
    out, edits = bytearray(), 0
    line_start = 0  # in out
    i, n = 0, len(body)
    while i < n:
        b = body[i]
        if b == CR:
            out.append(b)
            i += 1
            if i < n and body[i] == LF:
                out.append(LF)
                i += 1
            line_start = len(out)
            continue
        if (long_line[i] and len(out) - line_start >= split_at and i in starts and body[i - 1] != ESC
                and b not in (LF, ord("{"))):
            row, col = states.get(i, (-1, 0))
            if row >= 0 and 0 <= col <= COLUMNS - 1:
                # On the first row, down first: the viewer's cursor is on
                # its top row then, where a line end never scrolls.
                out += b"\x1b[A\r\n" if row >= 1 else b"\r\n"
                line_start = len(out)
                if row < 1:
                    out += b"\x1b[A"
                if col:  # ESC[0C would move one column
                    out += b"\x1b[%dC" % col
                edits += 1
        out.append(b)
        i += 1
    longest = max((len(line) for line in re.split(rb"\r\n?", bytes(out))), default=0)
    if longest > max(limit, LINE_LIMIT):
        print("compare-art.py: cut: a line of %d bytes is left" % longest, file=sys.stderr)
    return bytes(out), edits


TRANSFORMS = {
    "lf": t_lf,
    "cr": t_cr,
    "cut": t_cut,
    # Every line split from its 40th byte on: on a file without long lines,
    # neither picture may change (the check that the split is neutral).
    "cutall": lambda body: t_cut(body, limit=40, split_at=40),
    "t24": drop_csi(lambda p, f: f == b"t"),
    "su": drop_csi(lambda p, f: f in (b"s", b"u") and not p),
    "priv": drop_csi(lambda p, f: p[:1] in (b"<", b"=", b">", b"?")),
    "el0": drop_csi(lambda p, f: f == b"K" and p in (b"", b"0")),
    "el12": drop_csi(lambda p, f: f == b"K" and p in (b"1", b"2")),
    "sgr": t_sgr,
    "j2": drop_csi(lambda p, f: f == b"J" and p == b"2"),
    "edges": t_edges,
    "brace": t_brace,
}


def cmd_variant(steps, src, dst):
    data = open(src, "rb").read()
    body, tail = body_and_tail(data)
    edits = 0
    for step in [s for s in steps.split(",") if s and s != "base"]:
        body, edits = TRANSFORMS[step](body)
    open(dst, "wb").write(body + tail)
    print("edits", edits)  # of the last step


def cmd_fontbin(dst):
    cells = bytearray()
    for i in range(320):
        cells += bytes([i if i < 256 else 32, 0x0F])
    open(dst, "wb").write(cells)


def cmd_psf(src, dst):
    rgb = open(src, "rb").read()
    width = COLUMNS * CELL_W
    if len(rgb) != width * 4 * CELL_H * 3:
        sys.exit("compare-art.py: the font drawing is not 640x64")
    glyphs = bytearray()
    for code in range(256):
        r, c = divmod(code, COLUMNS)
        for y in range(CELL_H):
            row = 0
            for x in range(CELL_W):
                o = ((r * CELL_H + y) * width + c * CELL_W + x) * 3
                if rgb[o:o + 3] == b"\xff\xff\xff":
                    row |= 0x80 >> x
            glyphs.append(row)
    open(dst, "wb").write(bytes([0x36, 0x04, 0, CELL_H]) + bytes(glyphs))


def cmd_palette(dst):
    px = b"".join(struct.pack(">I", c)[1:] for c in VGA)
    open(dst, "wb").write(b"P6\n16 1\n255\n" + px)


def cmd_cells(a_path, a_h, b_path, b_h):
    """Cells of 8x16 pixels, compared by their pixels (both pictures drawn
    with one font and mapped onto the sixteen VGA colours): a cell differs
    when any of its 128 pixels does. The taller picture sets the rows; a
    row the other lacks counts as black. The rows both pictures have are
    counted apart too."""
    width = COLUMNS * CELL_W
    a, b = open(a_path, "rb").read(), open(b_path, "rb").read()
    ra, rb_ = int(a_h) // CELL_H, int(b_h) // CELL_H
    rows = max(ra, rb_)
    stride = width * 3
    black = b"\x00" * (CELL_W * 3)
    differ, common_differ, fill, diff_rows = 0, 0, 0, []

    def uniform(img, r, c, limit):
        """The colour of a cell of one colour all over (blank), else None."""
        if r >= limit:
            return black[:3]
        o = r * CELL_H * stride + c * CELL_W * 3
        first = img[o:o + 3]
        run = first * CELL_W
        for y in range(CELL_H):
            if img[o + y * stride:o + y * stride + CELL_W * 3] != run:
                return None
        return first
    for r in range(rows):
        row_diff = 0
        for c in range(COLUMNS):
            for y in range(CELL_H):
                o = (r * CELL_H + y) * stride + c * CELL_W * 3
                pa = a[o:o + CELL_W * 3] if r < ra else black
                pb = b[o:o + CELL_W * 3] if r < rb_ else black
                if pa != pb:
                    row_diff += 1
                    ua = uniform(a, r, c, ra)
                    if ua is not None and ua != black[:3] and uniform(b, r, c, rb_) == black[:3]:
                        fill += 1
                    break
        differ += row_diff
        if r < min(ra, rb_):
            common_differ += row_diff
        if row_diff:
            diff_rows.append("%d:%d" % (r + 1, row_diff))
    print("rows", ra, rb_, "compared", rows * COLUMNS, "differ", differ,
          "common", min(ra, rb_) * COLUMNS, "differ", common_differ, "fill", fill,
          "diffrows", ",".join(diff_rows) or "-")


def cmd_features(src):
    """What a file holds of the constructs the two programs read differently."""
    data = open(src, "rb").read()
    body, tail = body_and_tail(data)
    f = {}

    def add(k, n=1):
        if n:
            f[k] = f.get(k, 0) + n
    add("bare_lf", len(re.findall(rb"(?<!\r)\n", body)))
    add("bare_cr", len(re.findall(rb"\r(?!\n)", body)))
    lines = re.split(rb"\r\n?", body)
    add("long_lines", sum(1 for line in lines if len(line) > LINE_LIMIT))
    add("bytes_past_255", sum(max(0, len(line) - LINE_LIMIT) for line in lines))
    for kind, raw, params, final in tokens(body):
        if kind != "csi":
            continue
        if final == b"t":
            add("t24")
        elif final in (b"s", b"u") and not params:
            add("save_restore")
        elif params[:1] in (b"<", b"=", b">", b"?"):
            add("private")
        elif final == b"K":
            add("el12" if params in (b"1", b"2") else "el0")
        elif final == b"J":
            add("j2" if params == b"2" else "j_other")
        elif final == b"m":
            ps = params.split(b";") if params else [b""]
            add("sgr_empty", 1 if not params else 0)
            add("sgr_22_27_39_49", sum(1 for p in ps if p.lstrip(b"0") in (b"22", b"27", b"39", b"49")))
            add("sgr_other", sum(1 for p in ps if p and int(p) not in
                                 (0, 1, 5, 7, 8, 22, 27, 39, 49, *range(30, 38), *range(40, 48))))
            add("sgr_8", sum(1 for p in ps if p.lstrip(b"0") == b"8"))
            if len(raw) > 16:
                add("seq_over_14")  # ansilove looks at most 14 bytes after "["
        elif final in b"HfABCD":
            add("cursor_" + final.decode())
        else:
            add("other_csi_" + final.decode("latin-1"))
    add("lone_esc", len(re.findall(rb"\x1b(?!\[)", body)))
    cursor = AnsiloveCursor()
    for _ in cursor.run(body):
        pass
    for name, count in cursor.events.items():
        add(name, count)
    add("tab", body.count(b"\t"))
    add("brace", body.count(b"{"))
    add("bel_bs", body.count(b"\a") + body.count(b"\b"))
    add("sauce", 1 if len(tail) >= 128 and tail[-128:-121] == b"SAUCE00" else 0)
    if len(tail) >= 128 and tail[-128:-121] == b"SAUCE00":
        s = tail[-128:]
        add("sauce_ice", s[105] & 1)
        width = struct.unpack("<H", s[96:98])[0]
        if s[94] == 1 and width not in (0, 80):
            add("sauce_width_%d" % width)
    print(" ".join("%s=%d" % kv for kv in sorted(f.items())) or "-")


# The transforms' own cases: input, step, output expected, edits expected.
# The cut's rows are checked by rule below (every line kept whole, the
# split's cursor moves in place), as its exact bytes depend on where the
# split falls.
SELF_TEST = [
    (b"a\nb\r\nc\n", "lf", b"a\r\nb\r\nc\r\n", 2),
    (b"a\r\n", "lf", b"a\r\n", 0),
    (b"a\rb\r\n\r", "cr", b"ab\r\n", 2),
    (b"\x1b[0;1;2;3t\x1b[1;255;0;0tX", "t24", b"X", 2),
    (b"\x1b[s\x1b[u\x1b[?25s", "su", b"\x1b[?25s", 2),
    (b"\x1b[?7h\x1b[?33hA\x1b[7h", "priv", b"A\x1b[7h", 2),
    (b"\x1b[K\x1b[0K\x1b[1K\x1b[2K", "el0", b"\x1b[1K\x1b[2K", 2),
    (b"\x1b[K\x1b[1K\x1b[2K", "el12", b"\x1b[K", 2),
    (b"\x1b[22;1m\x1b[27m\x1b[39;49m\x1b[0m", "sgr", b"\x1b[1m\x1b[0m", 4),
    (b"\x1b[2J\x1b[J\x1b[1J", "j2", b"\x1b[J\x1b[1J", 1),
    (b"\x1b[30;100H\x1b[5;5H", "edges", b"\x1b[25;80H\x1b[5;5H", 1),
    (b"x\x1b[90C", "edges", b"x\x1b[78C", 1),
    (b"x\x1b[9D", "edges", b"x\x1b[1D", 1),
    (b"a{b{{", "brace", b"ab", 3),
    (b"x" * 255 + b"\r\n", "cut", b"x" * 255 + b"\r\n", 0),
]


def cmd_selftest():
    failed = 0
    for data, step, want, want_edits in SELF_TEST:
        out, edits = TRANSFORMS[step](data)
        if (out, edits) != (want, want_edits):
            print("selftest: %s %r gave %r (%d edits), not %r (%d)" % (step, data, out, edits, want, want_edits))
            failed += 1
    for data in (b"x" * 600 + b"\r\n", b"\x1b[1;31m" * 80 + b"y" * 100 + b"\r\n", b"z" * 90 + b"\r\n" + b"w" * 700):
        out, edits = t_cut(data)
        longest = max(len(line) for line in re.split(rb"\r\n?", out))
        tail = out.replace(b"\x1b[A\r\n", b"").replace(b"\r\n\x1b[A", b"")
        plain = re.sub(rb"\x1b\[\d+C", b"", re.sub(rb"\x1b\[[0-9;]*m", b"", tail))
        if edits == 0 or longest > LINE_LIMIT or plain != re.sub(rb"\x1b\[[0-9;]*m", b"", data):
            print("selftest: cut of %d bytes: %d edits, longest line %d" % (len(data), edits, longest))
            failed += 1
    print("selftest: %d passed, %d failed" % (len(SELF_TEST) + 3 - failed, failed))
    sys.exit(1 if failed else 0)


def main(argv):
    cmds = {"fontbin": (cmd_fontbin, 1), "psf": (cmd_psf, 2), "palette": (cmd_palette, 1),
            "variant": (cmd_variant, 3), "cells": (cmd_cells, 4), "features": (cmd_features, 1),
            "selftest": (cmd_selftest, 0)}
    if len(argv) < 2 or argv[1] not in cmds or len(argv) - 2 != cmds[argv[1]][1]:
        sys.exit(__doc__)
    cmds[argv[1]][0](*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
