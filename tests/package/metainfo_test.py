#!/usr/bin/env python3
"""Checks the AppStream metainfo as a software centre would read it.

  metainfo_test.py CMAKE BUILD_DIR SOURCE_DIR APP_ID VERSION

appstreamcli's validators exit with status 0 even when they report info
and pedantic findings, so the checks here read what they print: a clean
file gives the one line of success and nothing else. The tree check runs
on what BUILD_DIR's install rules put in place (the program built there).
"""

import datetime
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SUCCESS = "✔ Validation was successful."


def appstream_findings(*arguments):
    """What `appstreamcli ARGUMENTS --pedantic --no-net` prints beyond its
    line of success: every error, warning, info and pedantic finding."""
    result = subprocess.run(["appstreamcli", *arguments, "--pedantic", "--no-net"],
                            capture_output=True, text=True, env=dict(os.environ, LANG="C.UTF-8"))
    lines = [line for line in (result.stdout + result.stderr).splitlines() if line.strip()]
    return [line for line in lines if line != SUCCESS] or (
        [] if SUCCESS in lines else [f"no line of success (status {result.returncode})"])


def changelog_releases(changelog):
    """(version, YYYY-MM-DD) of each upstream version in a Debian changelog,
    newest first, dated by the first entry that packaged it."""
    text = subprocess.run(["dpkg-parsechangelog", "-l", changelog, "--all", "--format", "rfc822"],
                          check=True, capture_output=True, text=True).stdout
    releases = {}
    for entry in text.strip().split("\n\n"):
        fields = dict(re.findall(r"^(\w[\w-]*): (.*)$", entry, re.M))
        version = re.sub(r"-[^-]*$", "", fields["Version"])
        day = datetime.datetime.fromtimestamp(int(fields["Timestamp"]), datetime.timezone.utc)
        releases[version] = day.strftime("%Y-%m-%d")  # older entries come later
    return list(releases.items())


class Metainfo(unittest.TestCase):
    def test_validator_finds_nothing_at_all(self):
        self.assertEqual(appstream_findings("validate", METAINFO), [])

    def test_installed_tree_validates(self):
        with tempfile.TemporaryDirectory(prefix="brintle-metainfo-") as root:
            subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", os.path.join(root, "usr")],
                           check=True, capture_output=True)
            for name in [f"usr/share/metainfo/{APP_ID}.metainfo.xml",
                         f"usr/share/applications/{APP_ID}.desktop"]:
                self.assertTrue(os.path.isfile(os.path.join(root, name)), name)
            self.assertEqual(appstream_findings("validate-tree", root), [])

    def test_identity_and_launcher_agree(self):
        component = ET.parse(METAINFO).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertRegex(APP_ID, r"^[a-z][a-z0-9_]*(\.[a-z][a-z0-9_]*){2,}$", "lower-case rDNS")
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), f"{APP_ID}.desktop")
        with open(os.path.join(SOURCE_DIR, "data", f"{APP_ID}.desktop"), encoding="utf-8") as f:
            command = re.search(r"^Exec=(\S+)", f.read(), re.M).group(1)
        self.assertEqual(command, "brintle")
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertEqual(component.findtext("metadata_license"), "CC0-1.0")

    def test_desktop_entry_offers_a_calm_start(self):
        entry = os.path.join(SOURCE_DIR, "data", f"{APP_ID}.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        self.assertRegex(text, r"(?m)^Actions=calm;$")
        action = text.split("[Desktop Action calm]\n", 1)[1]
        self.assertRegex(action, r"(?m)^Name=Brintle \(calm\)$")
        main = re.search(r"(?m)^Exec=(.*)$", text).group(1)
        self.assertRegex(action, rf"(?m)^Exec={re.escape(main)} --calm$",
                         "the menu's own start, calm")

    def test_releases_are_the_changelogs(self):
        listed = [(r.get("version"), r.get("date"))
                  for r in ET.parse(METAINFO).getroot().findall("releases/release")]
        wanted = changelog_releases(os.path.join(SOURCE_DIR, "data", "debian", "changelog"))
        self.assertEqual(listed, wanted)
        self.assertEqual(listed[0][0], VERSION, "the newest release is the project's version")

    def test_findings_are_read_from_the_output(self):
        # A summary ending in a full stop is only an info finding, and the
        # validator still exits with 0: the check above must see it anyway.
        with open(METAINFO, encoding="utf-8") as f:
            text = f.read()
        with tempfile.NamedTemporaryFile("w", suffix=".metainfo.xml", prefix=APP_ID + ".",
                                         dir=tempfile.gettempdir(), delete=False) as bad:
            bad.write(re.sub(r"(<summary>[^<]*)<", r"\1.<", text, count=1))
        try:
            findings = appstream_findings("validate", bad.name)
        finally:
            os.unlink(bad.name)
        self.assertTrue(any("summary-has-dot-suffix" in line for line in findings), findings)


if __name__ == "__main__":
    CMAKE, BUILD_DIR, SOURCE_DIR, APP_ID, VERSION = sys.argv[1:6]
    METAINFO = os.path.join(SOURCE_DIR, "data", f"{APP_ID}.metainfo.xml")
    unittest.main(argv=sys.argv[:1], verbosity=2)
