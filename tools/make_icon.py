#!/usr/bin/env python3
"""Builds Brintle's icon theme files from data/icons/brintle-icon.txt.

The icon is a small pixel drawing (the file's head explains its lines) in
the program's own 8 x 14 font, read from src/console/font.cpp, and its
default EGA colours, read from kDefaultPalette in src/console/screen.h.
It is written to data/icons/hicolor/ as the hicolor theme wants it:

  NxN/apps/brintle.png     for N in SIZES: the drawing scaled by the largest
                           whole number that fits, centred, the rest
                           transparent, so that every pixel stays sharp;
                           for a size of DRAWN_FOR, its own drawing
                           (data/icons/brintle-icon-N.txt) instead
  scalable/apps/brintle.svg  the same drawing as one rectangle per run of
                           a colour in a row

to src/devices/window/window_icon.h, the drawing as the window sets its
icon from it (one character a pixel), so that the program needs no file of
its own to find, wherever it runs from;

and to data/icons/web/ as the browser edition's app manifest names them:

  brintle-192.png, brintle-512.png   as the theme's PNGs
  brintle-maskable-512.png   the drawing inside the circle of 80 % of the
                           width that a maskable icon keeps whatever the
                           shape it is cut to, on an opaque black ground

and to data/windows/brintle.ico, the PNGs of ICO_SIZES in one Windows icon,
which the Windows build puts in brintle.exe for Explorer to show.

The output depends only on the inputs (no dates, fixed compression), so
that --check can compare it byte for byte.

Usage:
  tools/make_icon.py           write data/icons/hicolor/, data/icons/web/ and the header
  tools/make_icon.py --check   fail if a file there differs or is missing

Python 3 standard library only; the build does not run this script.
"""

import argparse
import os
import re
import struct
import sys
import zlib

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
NAME = "brintle"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(REPO, "data", "icons", "brintle-icon.txt")
# The sizes with a drawing of their own, in brintle-icon-N.txt beside SOURCE:
# the 16 px drawing would show at 24 px at its own size in a wide margin.
DRAWN_FOR = [24]
OUTPUT = os.path.join(REPO, "data", "icons", "hicolor")
WEB_OUTPUT = os.path.join(REPO, "data", "icons", "web")
# (file, size, maskable)
WEB_ICONS = [(f"{NAME}-192.png", 192, False), (f"{NAME}-512.png", 512, False),
             (f"{NAME}-maskable-512.png", 512, True)]
# A maskable icon's safe zone: a circle of this share of the icon's width;
# the largest square inside it has a side of that over the square root of 2.
MASKABLE_SAFE = 0.8
FONT = os.path.join(REPO, "src", "console", "font.cpp")
SCREEN = os.path.join(REPO, "src", "console", "screen.h")
HEADER = os.path.join(REPO, "src", "devices", "window", "window_icon.h")
WINDOWS_ICON = os.path.join(REPO, "data", "windows", f"{NAME}.ico")
ICO_SIZES = [16, 24, 32, 48, 256]
CELL_WIDTH, CELL_HEIGHT = 8, 14


class IconError(Exception):
    pass


# ---- The program's font and colours ---------------------------------------

def load_font(path):
    """The 256 glyphs of font.cpp, each as 14 row bytes (bit 7 leftmost)."""
    with open(path, encoding="ascii") as f:
        text = f.read()
    row = r"0x[0-9A-Fa-f]{2}"
    glyph = re.compile(r"\{(" + row + r"(?:\s*,\s*" + row + r"){%d})\}" % (CELL_HEIGHT - 1))
    glyphs = [[int(b, 16) for b in m.group(1).split(",")] for m in glyph.finditer(text)]
    if len(glyphs) != 256:
        raise IconError(f"{path}: found {len(glyphs)} glyphs, not 256")
    return glyphs


def ega_rgb(code):
    """Bits 0..2 add two thirds of blue, green, red; bits 3..5 one third."""
    def channel(two_thirds_bit, one_third_bit):
        return ((code >> two_thirds_bit) & 1) * 0xAA + ((code >> one_third_bit) & 1) * 0x55
    return (channel(2, 5), channel(1, 4), channel(0, 3))


def load_palette(path):
    """The RGB colour of each attribute 0..15 of the default palette."""
    with open(path, encoding="ascii") as f:
        text = f.read()
    m = re.search(r"kDefaultPalette\s*=\s*\{([^}]*)\}", text)
    codes = [int(c) for c in m.group(1).split(",")] if m else []
    if len(codes) != 16:
        raise IconError(f"{path}: kDefaultPalette with 16 colour codes not found")
    return [ega_rgb(c) for c in codes]


# ---- The drawing ----------------------------------------------------------

def parse_char(word):
    if len(word) == 1 and " " < word <= "~":
        return ord(word)
    if re.fullmatch(r"0x[0-9A-Fa-f]{2}", word):
        return int(word, 16)
    raise IconError(f"not a character: {word!r}")


def draw(source_path, glyphs):
    """The drawing as rows of attributes, None where transparent."""
    grid = None
    with open(source_path, encoding="ascii") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        where = f"{source_path}:{number}"
        command, args = words[0], words[1:]
        try:
            if command == "grid":
                width, height = (int(a) for a in args)
                grid = [[None] * width for _ in range(height)]
                continue
            if grid is None:
                raise IconError("the first line must be grid")
            if command == "glyph":
                x, y, attr = (int(a) for a in args[:3])
                if len(args) != 4:
                    raise ValueError
                bits = glyphs[parse_char(args[3])]
                points = [(x + c, y + r) for r in range(CELL_HEIGHT) for c in range(CELL_WIDTH)
                          if bits[r] & (0x80 >> c)]
            elif command == "rect":
                x, y, w, h, attr = (int(a) for a in args)
                points = [(x + c, y + r) for r in range(h) for c in range(w)]
            elif command == "vline":
                x, y1, y2, attr = (int(a) for a in args)
                points = [(x, y) for y in range(min(y1, y2), max(y1, y2) + 1)]
            elif command == "clear":
                x, y = (int(a) for a in args)
                points, attr = [(x, y)], None
            else:
                raise IconError(f"unknown command {command!r}")
        except ValueError:
            raise IconError(f"{where}: wrong arguments for {command}") from None
        except IconError as e:
            raise IconError(f"{where}: {e}") from None
        if attr is not None and not 0 <= attr <= 15:
            raise IconError(f"{where}: attribute {attr} is not 0..15")
        for px, py in points:
            if not (0 <= px < len(grid[0]) and 0 <= py < len(grid)):
                raise IconError(f"{where}: pixel ({px}, {py}) is outside the grid")
            grid[py][px] = attr
    if grid is None:
        raise IconError(f"{source_path}: no grid line")
    return grid


# ---- PNG and SVG ----------------------------------------------------------

def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def render_png(grid, palette, size, maskable=False):
    """An 8-bit RGBA PNG of size x size: the grid scaled and centred; when
    `maskable`, inside the safe zone and on the opaque colour 0."""
    height, width = len(grid), len(grid[0])
    room = int(size * MASKABLE_SAFE / 2 ** 0.5) if maskable else size
    scale = min(room // width, room // height)
    if scale < 1:
        raise IconError(f"a {width} x {height} drawing does not fit in {size} x {size}")
    left, top = (size - width * scale) // 2, (size - height * scale) // 2
    raw = bytearray()
    for y in range(size):
        raw.append(0)  # filter type None
        gy = (y - top) // scale if y >= top else -1
        for x in range(size):
            gx = (x - left) // scale if x >= left else -1
            attr = grid[gy][gx] if 0 <= gy < height and 0 <= gx < width else None
            if maskable and attr is None:
                attr = 0
            raw += bytes(palette[attr]) + b"\xff" if attr is not None else b"\0\0\0\0"
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


def render_svg(grid, palette):
    height, width = len(grid), len(grid[0])
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
           f'viewBox="0 0 {width} {height}" shape-rendering="crispEdges">',
           f"<title>{NAME.capitalize()}</title>"]
    for y, row in enumerate(grid):
        x = 0
        while x < width:
            end = x
            while end < width and row[end] == row[x]:
                end += 1
            if row[x] is not None:
                colour = "#%02x%02x%02x" % palette[row[x]]
                out.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" fill="{colour}"/>')
            x = end
    out += ["</svg>", ""]
    return "\n".join(out).encode("ascii")


def render_header(grid):
    """The drawing as a C++ header: attributes as hex digits, '.' transparent."""
    rows = ["".join("." if a is None else "0123456789ABCDEF"[a] for a in row) for row in grid]
    out = [
        "// The window's icon: data/icons/brintle-icon.txt as tools/make_icon.py draws",
        "// it, made by that tool (do not edit; run it again). One character a pixel:",
        "// an attribute of the default palette as a hex digit, '.' where transparent.",
        "#pragma once",
        "",
        "namespace devices::window {",
        "",
        f"inline constexpr int kIconWidth = {len(grid[0])};",
        f"inline constexpr int kIconHeight = {len(grid)};",
        "// clang-format off",
        "inline constexpr const char* kIconRows[kIconHeight] = {",
    ]
    out += [f'    "{row}",' for row in rows]
    out += ["};", "// clang-format on", "", "}  // namespace devices::window", ""]
    return "\n".join(out).encode("ascii")


def drawn_for(source):
    """The file of each size of DRAWN_FOR's own drawing, beside `source`."""
    stem, extension = os.path.splitext(source)
    return {n: f"{stem}-{n}{extension}" for n in DRAWN_FOR}


def render_sized(grids, palette, size):
    """The PNG of `size`: its own drawing where it has one, else the main one."""
    return render_png(grids.get(size, grids[None]), palette, size)


def render_ico(grids, palette):
    """A Windows icon holding the PNG of each of ICO_SIZES (Windows Vista and
    later read PNG entries): the directory, then the images in its order."""
    images = [render_sized(grids, palette, n) for n in ICO_SIZES]
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries = b""
    for n, image in zip(ICO_SIZES, images):
        # A size of 256 is written as 0; 32 bits a pixel, one plane.
        entries += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return head + entries + b"".join(images)


def drawings(source, glyphs):
    """The main drawing under None, and each size's own under its size."""
    grids = {None: draw(source, glyphs)}
    for n, path in drawn_for(source).items():
        grids[n] = draw(path, glyphs)
        if len(grids[n]) != n or len(grids[n][0]) != n:
            raise IconError(f"{path}: the drawing for {n} px is not {n} x {n}")
    return grids


def outputs(source, font, screen):
    """Each file to write, as (path relative to the theme folder, bytes)."""
    grids = drawings(source, load_font(font))
    grid = grids[None]
    palette = load_palette(screen)
    files = [(f"{n}x{n}/apps/{NAME}.png", render_sized(grids, palette, n)) for n in SIZES]
    files.append((f"scalable/apps/{NAME}.svg", render_svg(grid, palette)))
    web = [(name, render_png(grid, palette, n, maskable)) for name, n, maskable in WEB_ICONS]
    return files, web


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=SOURCE, help="the drawing")
    parser.add_argument("--font", default=FONT, help="the font's .cpp file")
    parser.add_argument("--screen", default=SCREEN, help="the header with kDefaultPalette")
    parser.add_argument("--output", default=OUTPUT, help="the hicolor folder to write")
    parser.add_argument("--web-output", default=WEB_OUTPUT, help="the web icons' folder to write")
    parser.add_argument("--header", default=HEADER, help="the window's icon header to write")
    parser.add_argument("--windows-icon", default=WINDOWS_ICON, help="the Windows icon to write")
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()

    try:
        theme, web = outputs(args.source, args.font, args.screen)
        files = [(os.path.join(args.output, relative), data) for relative, data in theme]
        files += [(os.path.join(args.web_output, name), data) for name, data in web]
        grid = draw(args.source, load_font(args.font))
        files.append((args.header, render_header(grid)))
        files.append((args.windows_icon, render_ico(drawings(args.source, load_font(args.font)),
                                                    load_palette(args.screen))))
    except (IconError, OSError) as e:
        print(f"make_icon.py: {e}", file=sys.stderr)
        return 1
    stale = []
    for path, data in files:
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(path)
            except FileNotFoundError:
                stale.append(path)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for path in stale:
        print(f"{path} differs from what tools/make_icon.py makes", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
