#!/usr/bin/env python3
"""Makes an installer that wixl built the same bytes for the same source.

wixl writes two things of its own run into the summary information of the
package it builds: a random package code (PID_REVNUMBER) and the clock's
time as its creation and last-saved times. This rewrites them in place, in
the package's "\\x05SummaryInformation" stream: the times become
SOURCE_DATE_EPOCH, and the package code a name-based UUID (SHA-1) of the
package's bytes with the times set and the code blanked, so that a package
of other contents still gets another code, as Windows Installer wants.
Everything else, and the file's size, stays as it is.

  settle_msi.py PACKAGE.msi EPOCH

The package is a compound file (the format of OLE documents): its header,
its sector allocation tables and its directory are read to find which bytes
of the file hold the stream, which may be scattered over sectors. Python 3
standard library only.
"""

import hashlib
import struct
import sys
import uuid

SUMMARY = "\x05SummaryInformation"
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
END_OF_CHAIN = 0xFFFFFFFE
# The namespace of the package codes: a UUID of Brintle's own.
NAMESPACE = uuid.UUID("3C2F8D7E-5B41-4E0A-9A66-1D5E0C7B9F20")
BLANK_CODE = "{00000000-0000-0000-0000-000000000000}"


class PackageError(Exception):
    pass


def chain(table, first):
    sectors = []
    while first != END_OF_CHAIN:
        if first >= len(table) or len(sectors) > len(table):
            raise PackageError("a broken sector chain")
        sectors.append(first)
        first = table[first]
    return sectors


def stream_offsets(data, name):
    """The offset in `data` of each byte of the stream `name`."""
    if data[:8] != bytes.fromhex("D0CF11E0A1B11AE1"):
        raise PackageError("not a compound file")
    sector_shift, mini_shift = struct.unpack_from("<HH", data, 0x1E)
    first_directory, = struct.unpack_from("<I", data, 0x30)
    cutoff, first_mini_fat, mini_fat_sectors, first_difat, difat_sectors = struct.unpack_from(
        "<IIIII", data, 0x38)
    size = 1 << sector_shift

    def at(sector):
        return (sector + 1) << sector_shift

    def u32s(sector):
        return list(struct.unpack_from(f"<{size // 4}I", data, at(sector)))

    fat_sectors = [s for s in struct.unpack_from("<109I", data, 0x4C) if s < 0xFFFFFFFA]
    difat = first_difat
    for _ in range(difat_sectors):
        entries = u32s(difat)
        fat_sectors += [s for s in entries[:-1] if s < 0xFFFFFFFA]
        difat = entries[-1]
    fat = [entry for sector in fat_sectors for entry in u32s(sector)]

    def offsets(sectors, unit_shift, place):
        return [place(s) + i for s in sectors for i in range(1 << unit_shift)]

    directory = b"".join(data[at(s):at(s) + size] for s in chain(fat, first_directory))
    entries = [directory[i:i + 128] for i in range(0, len(directory), 128)]
    root_start, = struct.unpack_from("<I", entries[0], 116)
    mini_stream = offsets(chain(fat, root_start), sector_shift, at)
    for entry in entries:
        length, = struct.unpack_from("<H", entry, 64)
        if entry[:max(length - 2, 0)].decode("utf-16-le", "replace") != name:
            continue
        start, = struct.unpack_from("<I", entry, 116)
        stream_size, = struct.unpack_from("<Q", entry, 120)
        stream_size &= 0xFFFFFFFF if sector_shift == 9 else (1 << 64) - 1
        if stream_size >= cutoff:
            found = offsets(chain(fat, start), sector_shift, at)
        else:
            mini_fat = [e for s in chain(fat, first_mini_fat) for e in u32s(s)][:mini_fat_sectors
                                                                                 * size // 4]
            found = offsets(chain(mini_fat, start), mini_shift,
                            lambda m: mini_stream[m << mini_shift])
        return found[:stream_size]
    raise PackageError(f"no {name!r} stream")


def property_spans(stream):
    """The (type, offset of the value, length) of each property, by id, in
    the first section of a property set stream."""
    section, = struct.unpack_from("<I", stream, 44)
    count, = struct.unpack_from("<I", stream, section + 4)
    found = {}
    for i in range(count):
        pid, where = struct.unpack_from("<II", stream, section + 8 + 8 * i)
        kind, = struct.unpack_from("<I", stream, section + where)
        value = section + where + 4
        if kind == VT_LPSTR:
            length, = struct.unpack_from("<I", stream, value)
            found[pid] = (kind, value + 4, length)
        elif kind == VT_FILETIME:
            found[pid] = (kind, value, 8)
    return found


def settle(path, epoch):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    where = stream_offsets(data, SUMMARY)
    stream = bytearray(data[o] for o in where)
    spans = property_spans(stream)

    def put(pid, value):
        kind, offset, length = spans[pid]
        if len(value) != length:
            raise PackageError(f"property {pid} holds {length} bytes, not {len(value)}")
        stream[offset:offset + length] = value
        for i, byte in enumerate(value):
            data[where[offset + i]] = byte

    filetime = struct.pack("<Q", (epoch + 11644473600) * 10_000_000)
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        if pid in spans:
            put(pid, filetime)
    if PID_REVNUMBER not in spans:
        raise PackageError("the summary has no package code")
    put(PID_REVNUMBER, BLANK_CODE.encode("ascii") + b"\0")
    code = uuid.uuid5(NAMESPACE, hashlib.sha256(data).hexdigest())
    put(PID_REVNUMBER, ("{%s}" % str(code).upper()).encode("ascii") + b"\0")
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 3 or not argv[2].isdigit():
        print(__doc__, file=sys.stderr)
        return 2
    try:
        settle(argv[1], int(argv[2]))
    except (OSError, PackageError, struct.error, KeyError, IndexError) as error:
        print(f"settle_msi.py: {argv[1]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
