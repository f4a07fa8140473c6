#!/usr/bin/env python3
"""Reads the resources of a Windows program (a PE file), and checks that
Brintle's programs carry what Windows reads from them:

  pe_resources.py check VERSION PROGRAM...   every check below, for each
  pe_resources.py list PROGRAM               each resource: type, name, language, size
  pe_resources.py without-manifest PROGRAM COPY   a copy whose manifest the
                                             loader does not apply (its ID made 2)

- the manifest under RT_MANIFEST with the ID 1, the one the loader applies
  to a program (a manifest under a name is ignored), and in it the UTF-8
  code page, per-monitor v2 DPI awareness and long paths;
- the icon group under ID 1, which Explorer shows, its 24 px picture
  drawn for that size (filling it, not the 16 px one in a margin);
- the version information: the fixed version and the strings Properties
  shows (product name, description, versions, copyright, file name).

Python 3 standard library only: the section table, the resource directory
tree and the VERSIONINFO blocks are read as the PE format lays them out.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

RT_ICON = 3
RT_ICON_GROUP = 14
RT_VERSION = 16
RT_MANIFEST = 24
TYPE_NAMES = {3: "RT_ICON", RT_ICON_GROUP: "RT_GROUP_ICON", RT_VERSION: "RT_VERSION",
              RT_MANIFEST: "RT_MANIFEST"}


class PeError(Exception):
    pass


def resources(data):
    """Each resource as (type, name, language, bytes); a type or name is an
    int (an ID) or a str (a name)."""
    if data[:2] != b"MZ":
        raise PeError("not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE header")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    resource_rva, resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
    if resource_size == 0:
        return []
    table = optional + optional_size
    spans = []
    for i in range(sections):
        _, virtual_size, address, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        spans.append((address, max(virtual_size, raw_size), raw))

    def offset(rva):
        for address, size, raw in spans:
            if address <= rva < address + size:
                return rva - address + raw
        raise PeError(f"address {rva:#x} is in no section")

    base = offset(resource_rva)

    def name_at(field):
        if field & 0x80000000:
            at = base + (field & 0x7FFFFFFF)
            length = struct.unpack_from("<H", data, at)[0]
            return data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return field

    def entries(at):
        named, ids = struct.unpack_from("<12xHH", data, base + at)
        for i in range(named + ids):
            field, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield name_at(field), target

    found = []
    for kind, kind_target in entries(0):
        for name, name_target in entries(kind_target & 0x7FFFFFFF):
            for language, leaf in entries(name_target & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = offset(rva)
                found.append((kind, name, language, data[start:start + size]))
    return found


def renumber_manifest(data, number):
    """`data` with its manifest's ID 1 made `number`, so that the loader no
    longer applies it, as a Windows before 1903 ignores its code page."""
    data = bytearray(data)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + {0x10B: 96, 0x20B: 112}[magic]
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    base = None
    for i in range(sections):
        _, virtual_size, address, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if address <= resource_rva < address + max(virtual_size, raw_size):
            base = resource_rva - address + raw
    named, ids = struct.unpack_from("<12xHH", data, base)
    for i in range(named + ids):
        kind, target = struct.unpack_from("<II", data, base + 16 + 8 * i)
        if kind != RT_MANIFEST:
            continue
        directory = base + (target & 0x7FFFFFFF)
        named, ids = struct.unpack_from("<12xHH", data, directory)
        for j in range(named + ids):
            entry = directory + 16 + 8 * j
            if struct.unpack_from("<I", data, entry)[0] == 1:
                struct.pack_into("<I", data, entry, number)
                return bytes(data)
    raise PeError("no manifest under ID 1")


def version_blocks(data, at=0, end=None):
    """The VERSIONINFO tree from `at`: (key, value bytes, value type,
    children) for each block up to `end`."""
    end = len(data) if end is None else end
    blocks = []
    while at + 6 <= end:
        length, value_length, value_type = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_bytes = value_length * 2 if value_type == 1 else value_length
        value = data[value_at:value_at + value_bytes]
        children_at = (value_at + value_bytes + 3) & ~3
        blocks.append((key, value, value_type, version_blocks(data, children_at, at + length)))
        at = (at + length + 3) & ~3
    return blocks


def version_info(data):
    """The fixed file version as four numbers, and the strings of the first
    string table, from a VERSIONINFO resource."""
    (key, fixed, _, children), = version_blocks(data)
    if key != "VS_VERSION_INFO":
        raise PeError(f"version information's key is {key!r}")
    signature, _, ms, ls = struct.unpack_from("<IIII", fixed)
    if signature != 0xFEEF04BD:
        raise PeError("no VS_FIXEDFILEINFO")
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for child_key, _, _, tables in children:
        if child_key == "StringFileInfo" and tables:
            for name, value, _, _ in tables[0][3]:
                strings[name] = value.decode("utf-16-le").rstrip("\0")
    return numbers, strings


def opaque_span(png):
    """The width and height of the opaque part of an RGBA PNG whose rows
    are unfiltered (as tools/make_icon.py writes them)."""
    width, height, depth, colour = struct.unpack_from(">IIBB", png, 16)
    if (depth, colour) != (8, 6):
        raise PeError("an icon picture not in 8-bit RGBA")
    chunks, at = b"", 8
    while at < len(png):
        length, kind = struct.unpack_from(">I4s", png, at)
        if kind == b"IDAT":
            chunks += png[at + 8:at + 8 + length]
        at += 12 + length
    raw = zlib.decompress(chunks)
    stride = 1 + 4 * width
    xs, ys = [], []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        if row[0] != 0:
            raise PeError("an icon picture with filtered rows")
        for x in range(width):
            if row[1 + 4 * x + 3]:
                xs.append(x)
                ys.append(y)
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else (0, 0)


def icon_of_size(found, size):
    """The picture of `size` x `size` of the icon group under ID 1."""
    for kind, name, _, body in found:
        if kind == RT_ICON_GROUP and name == 1:
            count, = struct.unpack_from("<4xH", body)
            for i in range(count):
                width, _, _, _, _, _, _, icon_id = struct.unpack_from("<BBBBHHIH", body, 6 + 14 * i)
                if (width or 256) == size:
                    return next(b for k, n, _, b in found if k == RT_ICON and n == icon_id)
    return None


def check(version, program):
    """What is wrong with `program`'s resources, as a list of sentences."""
    with open(program, "rb") as f:
        found = resources(f.read())
    problems = []
    manifests = [(name, body) for kind, name, _, body in found if kind == RT_MANIFEST]
    if [name for name, _ in manifests] != [1]:
        problems.append(f"the manifests are under {[name for name, _ in manifests]}, not [1]")
    if manifests:
        root = ElementTree.fromstring(manifests[0][1])
        settings = {element.tag.split("}")[1]: (element.text or "").strip()
                    for element in root.iter() if element.tag.endswith(("activeCodePage",
                                                                        "dpiAwareness",
                                                                        "dpiAware",
                                                                        "longPathAware"))}
        wanted = {"activeCodePage": "UTF-8", "dpiAware": "true/pm", "longPathAware": "true"}
        for setting, value in wanted.items():
            if settings.get(setting) != value:
                problems.append(f"the manifest's {setting} is {settings.get(setting)!r}, not {value!r}")
        if settings.get("dpiAwareness", "").split(",")[0].strip() != "PerMonitorV2":
            problems.append(f"the manifest's dpiAwareness is {settings.get('dpiAwareness')!r}")
    if not any(kind == RT_ICON_GROUP and name == 1 for kind, name, _, _ in found):
        problems.append("no icon group under ID 1")
    picture = icon_of_size(found, 24)
    if picture is None:
        problems.append("no 24 px icon")
    elif min(opaque_span(picture)) < 22:
        problems.append(f"the 24 px icon's picture is {opaque_span(picture)}, not drawn for 24 px")
    versions = [body for kind, _, _, body in found if kind == RT_VERSION]
    if len(versions) != 1:
        problems.append(f"{len(versions)} version resources, not 1")
        return problems
    numbers, strings = version_info(versions[0])
    quad = tuple(int(n) for n in (version.split(".") + ["0"] * 4)[:4])
    if numbers != quad:
        problems.append(f"the fixed file version is {numbers}, not {quad}")
    file_name = os.path.basename(program)
    wanted = {"ProductName": "Brintle", "ProductVersion": version, "FileVersion": version,
              "OriginalFilename": file_name}
    for name, value in wanted.items():
        if strings.get(name) != value:
            problems.append(f"{name} is {strings.get(name)!r}, not {value!r}")
    if not strings.get("FileDescription"):
        problems.append("no FileDescription")
    if not strings.get("LegalCopyright", "").startswith("Copyright (C) 2"):
        problems.append(f"LegalCopyright is {strings.get('LegalCopyright')!r}")
    return problems


def main(argv):
    if len(argv) >= 3 and argv[1] == "list":
        with open(argv[2], "rb") as f:
            for kind, name, language, body in resources(f.read()):
                print(TYPE_NAMES.get(kind, kind), name, hex(language), len(body))
        return 0
    if len(argv) == 4 and argv[1] == "without-manifest":
        with open(argv[2], "rb") as f:
            data = renumber_manifest(f.read(), 2)
        with open(argv[3], "wb") as f:
            f.write(data)
        return 0
    if len(argv) < 4 or argv[1] != "check":
        print(__doc__, file=sys.stderr)
        return 2
    failed = 0
    for program in argv[3:]:
        try:
            problems = check(argv[2], program)
        except (OSError, PeError, struct.error, ValueError) as error:
            problems = [str(error)]
        for problem in problems:
            print(f"FAILED: {os.path.basename(program)}: {problem}")
        if not problems:
            print(f"ok: {os.path.basename(program)}: manifest under ID 1, version {argv[2]}")
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
