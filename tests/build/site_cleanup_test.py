#!/usr/bin/env python3
"""The site tool's clean-up, run on the page as it is and a stand-in
program: it removes the files that an earlier run of its own wrote and
this one no longer writes, and nothing else, whatever its name or folder.

usage: site_cleanup_test.py   (finds the tool and the page beside itself)
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(SOURCE, "tools", "web_site.py")
PAGE = os.path.join(SOURCE, "web")
ICONS = os.path.join(SOURCE, "data", "icons", "web")

# Files of the user's that stand where a site may be built: names that
# today's and earlier sites' names resemble (compressed, hashed, the plain
# names of the program), each with its own bytes.
USERS_FILES = {
    "backup.tar.gz": b"the user's backup",
    "notes.txt.br": b"brotli'd notes",
    "photo.0123456789ab.png": b"a hashed-looking name",
    "brintle.js": b"a script of the user's",
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def contents(folder):
    """Every file under `folder` with its bytes."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def listed(listing):
    with open(listing, encoding="utf-8") as f:
        return set(json.load(f)["files"])


class SiteCleanUp(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="brintle site ")
        self.root = self.work.name
        self.program = os.path.join(self.root, "program")
        self.version(1)

    def tearDown(self):
        self.work.cleanup()

    def version(self, n):
        """A stand-in for emscripten's output, different in each version."""
        write(os.path.join(self.program, "brintle.js"), b"// program %d\n" % n)
        write(os.path.join(self.program, "brintle.wasm"), b"\0asm program %d" % n)

    def build(self, output, listing=None):
        arguments = [sys.executable, TOOL] + (["--list", listing] if listing else [])
        run = subprocess.run(arguments + [self.program, PAGE, ICONS, output],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(run.returncode, 0, run.stdout.decode())
        return run.stdout.decode()

    def users_files_in(self, folder):
        for name, data in USERS_FILES.items():
            write(os.path.join(folder, name), data)

    def assert_users_files_kept(self, folder, case):
        found = contents(folder)
        for name, data in USERS_FILES.items():
            self.assertEqual(found.get(name), data, f"{case}: the user's {name}")

    def test_files_of_others_stay_in_the_folder_and_beside_it(self):
        # A checkout under "My Projects", with a folder "My" beside it, and a
        # site folder that held the user's files before the first build.
        projects = os.path.join(self.root, "My Projects", "brintle")
        sibling = os.path.join(self.root, "My")
        site = os.path.join(projects, "build-web")
        self.users_files_in(sibling)
        self.users_files_in(site)
        before_sibling = contents(sibling)
        listing = os.path.join(projects, "build-emscripten", "site-files.json")
        os.makedirs(os.path.dirname(listing))
        for case, n, with_list in (("a build without a list", 1, False),
                                   ("the first build with one", 2, True),
                                   ("a new version", 3, True), ("another without", 4, False),
                                   ("the version after that", 5, True)):
            self.version(n)
            self.build(site, listing if with_list else None)
            self.assert_users_files_kept(site, case)
            self.assertEqual(contents(sibling), before_sibling, f"{case}: the folder beside it")
            self.assertIn(b"// program %d" % n, b"".join(contents(site).values()), case)

    def test_stale_files_of_its_own_go_by_their_listed_names(self):
        site = os.path.join(self.root, "site")
        listing = os.path.join(self.root, "site-files.json")
        self.build(site, listing)
        first = set(os.listdir(site))
        self.assertEqual(listed(listing), first)
        self.users_files_in(site)
        self.version(2)
        self.build(site, listing)
        now = set(os.listdir(site))
        gone = first - now
        # The old program, its two compressed copies, and the old worker's
        # and page's names (the worker and the page keep theirs).
        self.assertEqual(len([n for n in gone if n.startswith("brintle.")]), 6, sorted(gone))
        self.assertTrue(all(n.startswith("brintle.") for n in gone), sorted(gone))
        self.assertEqual(now - first, listed(listing) - first | set(USERS_FILES),
                         "only the new program's files are new")
        self.assert_users_files_kept(site, "a new version")

    def test_a_list_that_does_not_fit_removes_nothing(self):
        site = os.path.join(self.root, "site")
        listing = os.path.join(self.root, "site-files.json")
        self.build(site, listing)
        old = sorted(os.listdir(site))
        other = os.path.join(self.root, "other")
        outside = os.path.join(self.root, "outside.gz")
        write(outside, b"outside")
        cases = [
            ("a list made for another folder",
             json.dumps({"folder": os.path.realpath(other), "files": old})),
            ("a list that is no JSON", "{not json"),
            ("a list of no files", json.dumps({"folder": os.path.realpath(site), "files": 7})),
            ("names that lead out of the folder",
             json.dumps({"folder": os.path.realpath(site),
                         "files": ["../outside.gz", outside, "..", "sub/x.gz"]})),
            # A listed name that is now a link (to a file outside) or a
            # folder is no longer what the earlier run wrote.
            ("a listed name that is now a link or a folder",
             json.dumps({"folder": os.path.realpath(site), "files": ["link.gz", "folder.br"]})),
        ]
        os.symlink(outside, os.path.join(site, "link.gz"))
        os.mkdir(os.path.join(site, "folder.br"))
        for case, text in cases:
            with self.subTest(case=case):
                for name in old:
                    write(os.path.join(other, name), b"kept")
                with open(listing, "w") as f:
                    f.write(text)
                self.version(len(text))
                self.build(site, listing)
                self.assertTrue(set(old) <= set(os.listdir(site)), case)
                self.assertEqual(contents(other), {name: b"kept" for name in old}, case)
                with open(outside, "rb") as f:
                    self.assertEqual(f.read(), b"outside", case)
                self.assertTrue(os.path.islink(os.path.join(site, "link.gz")), case)
                self.assertTrue(os.path.isdir(os.path.join(site, "folder.br")), case)
                os.remove(listing)
                # The next build starts over without a list of its own.
                self.build(site, listing)


if __name__ == "__main__":
    unittest.main(verbosity=2)
