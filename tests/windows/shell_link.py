#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk, the shell link format) starts, one
field a line, for the installer's test to compare:

  target=C:\\...\\brintle.exe
  arguments=--user-data
  working_directory=C:\\...\\Brintle\\

  shell_link.py FILE.lnk

The target is the link information's local path (the form the shell writes
for a file on a local drive); the arguments and working directory are the
link's string data. Python 3 standard library only.
"""

import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON, IS_UNICODE = 0x10, 0x20, 0x40, 0x80


def read_link(data):
    if data[:4] != b"\x4c\0\0\0":
        raise ValueError("not a shell link")
    flags, = struct.unpack_from("<I", data, 0x14)
    at = 0x4C
    if flags & HAS_ID_LIST:
        size, = struct.unpack_from("<H", data, at)
        at += 2 + size
    fields = {}
    if flags & HAS_LINK_INFO:
        size, header, info_flags, _, base, _, _ = struct.unpack_from("<7I", data, at)
        if info_flags & 1:
            if header >= 0x24:
                unicode_base, = struct.unpack_from("<I", data, at + 0x1C)
                end = at + unicode_base
                while data[end:end + 2] != b"\0\0":
                    end += 2
                fields["target"] = data[at + unicode_base:end].decode("utf-16-le")
            else:
                end = data.index(b"\0", at + base)
                fields["target"] = data[at + base:end].decode("mbcs" if sys.platform == "win32"
                                                              else "latin-1")
        at += size
    for flag, name in ((HAS_NAME, "description"), (HAS_RELATIVE_PATH, "relative_path"),
                       (HAS_WORKING_DIR, "working_directory"), (HAS_ARGUMENTS, "arguments"),
                       (HAS_ICON, "icon")):
        if flags & flag:
            count, = struct.unpack_from("<H", data, at)
            width = 2 if flags & IS_UNICODE else 1
            raw = data[at + 2:at + 2 + count * width]
            # (Some writers count the terminating NUL.)
            fields[name] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            at += 2 + count * width
    return fields


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        fields = read_link(f.read())
    for name in ("target", "arguments", "working_directory"):
        print(f"{name}={fields.get(name, '')}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
