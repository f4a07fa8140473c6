#!/usr/bin/env python3
"""Builds the Debian package from a build folder with CPack and inspects it.

  package_test.py CPACK BUILD_DIR SOURCE_DIR VERSION APP_ID

The package is made in a temporary folder from BUILD_DIR's install rules
(the program already built there), unpacked, and checked as a user's
system would meet it: the control fields, the exact list of files with
their owners and modes, the program itself, the compressed documents, the
desktop entry and its icon, the AppStream metainfo, and lintian.
"""

import gzip
import io
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from metainfo_test import appstream_findings  # noqa: E402

CPACK, BUILD_DIR, SOURCE_DIR, VERSION, APP_ID = sys.argv[1:6]
DEB_VERSION = VERSION + "-1"
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

# Every file the package holds; directories are left out.
EXPECTED_FILES = sorted(
    ["usr/games/brintle",
     "usr/share/man/man6/brintle.6.gz",
     f"usr/share/applications/{APP_ID}.desktop",
     f"usr/share/metainfo/{APP_ID}.metainfo.xml",
     "usr/share/doc/brintle/copyright",
     "usr/share/doc/brintle/changelog.Debian.gz",
     "usr/share/lintian/overrides/brintle",
     "usr/share/icons/hicolor/scalable/apps/brintle.svg"]
    + [f"usr/share/icons/hicolor/{n}x{n}/apps/brintle.png" for n in ICON_SIZES])


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="brintle-package-")
        out = cls.temp.name
        # Without SOURCE_DATE_EPOCH of the caller's: the package's dates are
        # then the build's own choice, which the test of dates checks.
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        subprocess.run([CPACK, "-G", "DEB", "-B", out, "--config",
                        os.path.join(BUILD_DIR, "CPackConfig.cmake")],
                       check=True, capture_output=True, env=env)
        arch = run("dpkg", "--print-architecture").strip()
        cls.deb = os.path.join(out, f"brintle_{DEB_VERSION}_{arch}.deb")
        cls.arch = arch
        cls.root = os.path.join(out, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).rstrip("\n")

    def test_control_fields(self):
        for name, want in [("Package", "brintle"), ("Version", DEB_VERSION),
                           ("Architecture", self.arch), ("Section", "games"),
                           ("Recommends", ""), ("Suggests", ""), ("Pre-Depends", "")]:
            self.assertEqual(self.field(name), want, name)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        summary, *long = self.field("Description").split("\n")
        self.assertTrue(summary and len(summary) <= 80, summary)
        self.assertGreaterEqual(len(long), 3, "a long description")
        # Depends names exactly the packages of the libraries the program links,
        # and SDL2's, which it loads when first wanted (dpkg-shlibdeps cannot
        # see that one), at the version its table of SDL functions needs.
        entries = self.field("Depends").split(", ")
        depends = {d.split()[0] for d in entries}
        self.assertEqual(depends, {"libc6", "libgcc-s1", "libsdl2-2.0-0", "libstdc++6", "zlib1g"})
        self.assertIn("libsdl2-2.0-0 (>= 2.26.0)", entries)

    def test_files_owners_and_modes(self):
        listing = run("dpkg-deb", "--contents", self.deb).splitlines()
        files = []
        for line in listing:
            mode, owner, _size, _date, _time, name = line.split(None, 5)
            name = name.removeprefix("./")
            self.assertEqual(owner, "root/root", name)
            self.assertNotIn("web", name.split("/"), "the browser edition stays out")
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", name)
            else:
                files.append(name)
                want = "-rwxr-xr-x" if name == "usr/games/brintle" else "-rw-r--r--"
                self.assertEqual(mode, want, name)
        self.assertEqual(sorted(files), EXPECTED_FILES)

    def test_program_is_stripped_and_tells_the_version(self):
        program = self.path("usr/games/brintle")
        sections = run("readelf", "--section-headers", "--wide", program)
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(".debug_info", sections)
        self.assertIn(VERSION, run(program, "--version"))

    def test_documents_are_gzip_9n(self):
        for name in ["usr/share/man/man6/brintle.6.gz",
                     "usr/share/doc/brintle/changelog.Debian.gz"]:
            with open(self.path(name), "rb") as f:
                magic, method, flags, mtime, extra = struct.unpack("<HBBIB", f.read(9))
            self.assertEqual((magic, method), (0x8B1F, 8), name)
            self.assertEqual(flags & 0x08, 0, f"{name}: no file name stored")
            self.assertEqual(mtime, 0, f"{name}: no date stored")
            self.assertEqual(extra, 2, f"{name}: best compression")

    def test_every_date_is_the_changelogs(self):
        # What made two builds of the same source differ: the dates of the
        # ar members, of the tar entries and of the control archive's gzip
        # header. Each must be the time of the changelog's latest entry.
        epoch = int(run("dpkg-parsechangelog", "-l",
                        os.path.join(SOURCE_DIR, "data", "debian", "changelog"), "-STimestamp"))
        with open(self.deb, "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], b"!<arch>\n")
        at, members = 8, {}
        while at < len(data):
            header = data[at:at + 60]
            name, mtime = header[:16].decode().strip().rstrip("/"), int(header[16:28])
            size = int(header[48:58])
            self.assertEqual(mtime, epoch, f"ar member {name}")
            members[name] = data[at + 60:at + 60 + size]
            at += 60 + size + size % 2
        self.assertEqual(list(members), ["debian-binary", "control.tar.gz", "data.tar.xz"])
        gzip_mtime = struct.unpack("<I", members["control.tar.gz"][4:8])[0]
        self.assertIn(gzip_mtime, (0, epoch), "control.tar.gz's gzip header")
        for member in ["control.tar.gz", "data.tar.xz"]:
            with tarfile.open(fileobj=io.BytesIO(members[member])) as archive:
                for entry in archive:
                    self.assertEqual(entry.mtime, epoch, f"{member}: {entry.name}")

    def test_versions_agree(self):
        with gzip.open(self.path("usr/share/man/man6/brintle.6.gz"), "rt") as f:
            title = next(line for line in f if line.startswith(".TH"))
        self.assertIn(f'"brintle {VERSION}"', title)
        with gzip.open(self.path("usr/share/doc/brintle/changelog.Debian.gz"), "rt") as f:
            self.assertRegex(f.readline(), rf"^brintle \({re.escape(DEB_VERSION)}\) ")

    def test_copyright_is_machine_readable_with_the_font_licence(self):
        with open(self.path("usr/share/doc/brintle/copyright"), encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(text, r"\nFiles: src/console/font\.cpp")
        self.assertIn("Dmitry Bolkhovityanov", text)
        self.assertIn("public domain", text)
        # The project's own years are the ones --version names.
        ours = re.search(r"^Files: \*\nCopyright: (.*)$", text, re.M).group(1)
        version = run(self.path("usr/games/brintle"), "--version")
        years = re.search(r"^Copyright \(C\) (.*) The Brintle developers\.$", version, re.M)
        self.assertIsNotNone(years, version)
        self.assertEqual(ours, f"{years.group(1)} The Brintle developers")

    def test_desktop_entry_names_an_installed_icon(self):
        entry = self.path(f"usr/share/applications/{APP_ID}.desktop")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        with open(os.path.join(SOURCE_DIR, "data", f"{APP_ID}.desktop"), encoding="utf-8") as f:
            self.assertEqual(text, f.read(), "installed as it is in data/")
        run("desktop-file-validate", entry)
        icon = re.search(r"^Icon=(.*)$", text, re.M).group(1)
        for n in ICON_SIZES:
            png = self.path(f"usr/share/icons/hicolor/{n}x{n}/apps/{icon}.png")
            with open(png, "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", png)
            self.assertEqual(struct.unpack(">II", head[16:24]), (n, n), png)
        svg = ET.parse(self.path(f"usr/share/icons/hicolor/scalable/apps/{icon}.svg"))
        self.assertEqual(svg.getroot().tag, "{http://www.w3.org/2000/svg}svg")

    def test_software_centres_read_the_metainfo(self):
        self.assertEqual(appstream_findings("validate-tree", self.root), [])

    def test_lintian_finds_no_error_or_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
