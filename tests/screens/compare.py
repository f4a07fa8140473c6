#!/usr/bin/env python3
"""Compares screenshots of the animation area with the console's own pixels.

  compare.py match SCREEN.ppm SHOT.ppm CELLW CELLH
      prints how many pixels of the shot's 80 x 18 cell area differ (by more
      than 3 in a channel) from the console pixel under each pixel's centre
  compare.py changes SHOT.ppm CELLH
      prints how many times the colour changes along one pixel row in the
      middle of text row 9
"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at:at + width * height * 3]


def pixel(image, x, y):
    width, _, data = image
    i = (y * width + x) * 3
    return data[i:i + 3]


def match(screen_path, shot_path, cell_width, cell_height):
    screen = read_ppm(screen_path)
    shot = read_ppm(shot_path)
    differing = 0
    for y in range(18 * cell_height):
        sy = min((2 * y + 1) * 14 // (2 * cell_height), 251)
        for x in range(80 * cell_width):
            sx = min((2 * x + 1) * 8 // (2 * cell_width), 639)
            want = pixel(screen, sx, sy)
            got = pixel(shot, x, y)
            if any(abs(a - b) > 3 for a, b in zip(want, got)):
                differing += 1
    return differing


def changes(shot_path, cell_height):
    shot = read_ppm(shot_path)
    y = 8 * cell_height + cell_height // 2
    row = [bytes(pixel(shot, x, y)) for x in range(shot[0])]
    return sum(1 for a, b in zip(row, row[1:]) if a != b)


if __name__ == "__main__":
    if sys.argv[1] == "match":
        print(match(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])))
    else:
        print(changes(sys.argv[2], int(sys.argv[3])))
