#!/usr/bin/env python3
"""Builds src/console/font.cpp, the 8 x 14 console font, from PSF console fonts.

The glyphs come from the VGA 14-line fonts of console-setup-linux (public
domain, see third_party/console-setup-fonts-NOTICE). For every code page 437
byte the script looks up its Unicode code point in the fonts' Unicode tables:

  1. Uni2-VGA14 first: it holds the letters, digits and most signs.
  2. FullCyrSlav-VGA14 next: Uni2 draws the double-line box pieces as single
     lines and the triangles as arrows; this font has them as glyphs of their
     own, and its single-line pieces are the same as Uni2's, so they join.
  3. A handful of glyphs drawn here (HAND_DRAWN) that neither font has: the
     eight double/single box pieces FullCyrSlav lacks, drawn on its grid,
     the two side triangles and six signs (Pts, reversed not, infinity,
     intersection, identical to, superscript n).

A font's glyph counts for a code point only when the code point is the first
one the font's table lists for that glyph; later entries are stand-ins (the
double-line corner drawn as the single one, the superscript n shown as a
copyright sign) and are skipped, as is an empty glyph. Bytes 0, 0x20 and
0xFF (the blanks and the no-break space) are left empty.

Usage:
  tools/psf_to_font.py                write src/console/font.cpp
  tools/psf_to_font.py --check        fail if src/console/font.cpp differs
  tools/psf_to_font.py --show A 0xC9  print glyphs as ASCII art

Python 3 standard library only; the build does not run this script.
"""

import argparse
import gzip
import os
import struct
import sys

HEIGHT = 14
FONT_DIR = "/usr/share/consolefonts"
FONTS = ["Uni2-VGA14.psf.gz", "FullCyrSlav-VGA14.psf.gz"]
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(REPO, "src", "console", "font.cpp")

# Code page 437: the code point each byte shows. Byte 0 is a blank.
CP437 = (
    [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
     0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
     0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
     0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]
    + list(range(0x20, 0x7F))
    + [0x2302,
       0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
       0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
       0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
       0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
       0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
       0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
       0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
       0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
       0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
       0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
       0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
       0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
       0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
       0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
       0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
       0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0]
)
assert len(CP437) == 256

BLANK = {0x00, 0x20, 0xFF}

# Glyphs neither font holds. Letters and signs follow Uni2-VGA14: capitals on
# rows 2..11, small letters on rows 5..11, strokes two pixels wide. Box pieces
# follow FullCyrSlav-VGA14: a single line on columns 3-4 or row 7, a double
# line on columns 2-3 and 5-6 or rows 5 and 7.
HAND_DRAWN = {
    0x10: """
        ........
        ........
        ........
        #.......
        ##......
        ####....
        ######..
        #######.
        ######..
        ####....
        ##......
        #.......
        ........
        ........""",
    0x11: """
        ........
        ........
        ........
        ......#.
        .....##.
        ...####.
        .######.
        #######.
        .######.
        ...####.
        .....##.
        ......#.
        ........
        ........""",
    0x9E: """
        ........
        ........
        ####....
        ##.##...
        ##.##...
        ####..#.
        ##...##.
        ##.#####
        ##...##.
        ##...##.
        ##...##.
        ##....##
        ........
        ........""",
    0xA9: """
        ........
        ........
        ........
        ........
        ........
        ........
        ........
        #######.
        ##......
        ##......
        ##......
        ........
        ........
        ........""",
    0xB6: """
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ####.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.""",
    0xB7: """
        ........
        ........
        ........
        ........
        ........
        ........
        ........
        #######.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.""",
    0xB8: """
        ........
        ........
        ........
        ........
        ........
        #####...
        ...##...
        #####...
        ...##...
        ...##...
        ...##...
        ...##...
        ...##...
        ...##...""",
    0xBD: """
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        #######.
        ........
        ........
        ........
        ........
        ........
        ........""",
    0xD1: """
        ........
        ........
        ........
        ........
        ........
        ########
        ........
        ########
        ...##...
        ...##...
        ...##...
        ...##...
        ...##...
        ...##...""",
    0xD2: """
        ........
        ........
        ........
        ........
        ........
        ........
        ........
        ########
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.""",
    0xD6: """
        ........
        ........
        ........
        ........
        ........
        ........
        ........
        ..######
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.""",
    0xD7: """
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ########
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.
        ..##.##.""",
    0xEC: """
        ........
        ........
        ........
        ........
        ........
        ........
        .##..##.
        ##.##.##
        ##.##.##
        .##..##.
        ........
        ........
        ........
        ........""",
    0xEF: """
        ........
        ........
        ........
        ........
        ........
        ..###...
        .##.##..
        ##...##.
        ##...##.
        ##...##.
        ##...##.
        ##...##.
        ........
        ........""",
    0xF0: """
        ........
        ........
        ........
        ........
        .######.
        ........
        ........
        .######.
        ........
        ........
        .######.
        ........
        ........
        ........""",
    0xFC: """
        ........
        ........
        ##.##...
        .##.##..
        .##.##..
        .##.##..
        .##.##..
        ........
        ........
        ........
        ........
        ........
        ........
        ........""",
}


def parse_art(art):
    rows = art.split()
    if len(rows) != HEIGHT or any(len(r) != 8 or set(r) - set(".#") for r in rows):
        raise ValueError("a drawn glyph needs 14 rows of 8 '.' or '#'")
    return [int(r.replace(".", "0").replace("#", "1"), 2) for r in rows]


def load_psf1(path):
    """Returns (glyphs, first) where first maps a code point to the glyph
    index whose table entry lists that code point first."""
    with gzip.open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\x36\x04":
        raise ValueError(f"{path}: not a PSF1 font")
    mode, size = data[2], data[3]
    if size != HEIGHT:
        raise ValueError(f"{path}: {size} rows per glyph, need {HEIGHT}")
    if not mode & 0x02:
        raise ValueError(f"{path}: no Unicode table")
    count = 512 if mode & 0x01 else 256
    glyphs = [list(data[4 + i * size:4 + (i + 1) * size]) for i in range(count)]
    first = {}
    pos = 4 + count * size
    for index in range(count):
        listed = []
        in_sequence = False
        while True:
            (u,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if u == 0xFFFF:
                break
            if u == 0xFFFE:  # combining sequences follow; they name no single code point
                in_sequence = True
            elif not in_sequence:
                listed.append(u)
        if listed:
            first.setdefault(listed[0], index)
    return glyphs, first


def build(font_dir):
    fonts = [(name, load_psf1(os.path.join(font_dir, name))) for name in FONTS]
    table, sources = [], []
    for b, code in enumerate(CP437):
        if b in BLANK:
            table.append([0] * HEIGHT)
            sources.append("blank")
            continue
        if b in HAND_DRAWN:
            table.append(parse_art(HAND_DRAWN[b]))
            sources.append("drawn")
            continue
        for name, (glyphs, first) in fonts:
            # An empty glyph for a visible sign is a hole in that font (Uni2
            # has one for the pilcrow); the next font fills it.
            if code in first and any(glyphs[first[code]]):
                table.append(glyphs[first[code]])
                sources.append(name.split(".")[0])
                break
        else:
            raise ValueError(f"no glyph for byte 0x{b:02X} (U+{code:04X})")
    return table, sources


def render(table, sources):
    out = [
        "// Generated by tools/psf_to_font.py from the console-setup-linux fonts",
        "// " + " and ".join(FONTS) + ",",
        "// with a few glyphs drawn in the script. Do not edit; run the script.",
        "// Font notice: third_party/console-setup-fonts-NOTICE.",
        "",
        '#include "console/font.h"',
        "",
        "namespace console {",
        "",
        "const std::array<std::array<std::uint8_t, 14>, 256> kFont8x14 = {{",
    ]
    for b, rows in enumerate(table):
        data = ", ".join(f"0x{r:02X}" for r in rows)
        out.append(f"    // 0x{b:02X} U+{CP437[b]:04X} {sources[b]}")
        out.append(f"    {{{data}}},")
    out += ["}};", "", "}  // namespace console", ""]
    return "\n".join(out)


def show(table, keys):
    for key in keys:
        b = int(key, 0) if len(key) > 1 else CP437.index(ord(key))
        print(f"0x{b:02X} U+{CP437[b]:04X}")
        for r in table[b]:
            print("  " + f"{r:08b}".replace("0", ".").replace("1", "#"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fonts", default=FONT_DIR, help="directory of the .psf.gz fonts")
    parser.add_argument("--output", default=OUTPUT, help="the .cpp file to write")
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    parser.add_argument("--show", nargs="+", metavar="CHAR", help="a character or 0xNN byte")
    args = parser.parse_args()

    table, sources = build(args.fonts)
    if args.show:
        show(table, args.show)
        return 0
    text = render(table, sources)
    if args.check:
        with open(args.output, encoding="ascii") as f:
            if f.read() != text:
                print(f"{args.output} differs from what the script makes", file=sys.stderr)
                return 1
        return 0
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
