#!/usr/bin/python3
"""The site tool's parts that need no browser: the join of the page's
modules into one script (tools/join_modules.js) and the style sheet's
minifier (tools/web_site.py).

usage: site_tools_test.py [unittest arguments]
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import web_site  # noqa: E402

JOIN = os.path.join(ROOT, "tools", "join_modules.js")
NODE_ENV = dict(os.environ, NODE_PATH="/usr/share/nodejs")


def join(modules):
    """Runs the joiner on `modules` (name -> text; main.js the entry);
    returns (status, joined script, errors)."""
    with tempfile.TemporaryDirectory() as directory:
        for name, text in modules.items():
            with open(os.path.join(directory, name), "w") as f:
                f.write(text)
        run = subprocess.run(["node", JOIN, os.path.join(directory, "main.js")],
                             capture_output=True, text=True, env=NODE_ENV, cwd=directory)
    return run.returncode, run.stdout, run.stderr


class JoinModules(unittest.TestCase):
    def test_modules_run_joined_in_the_order_a_browser_evaluates_them(self):
        # main imports a and b; a imports b, b imports a (a cycle): the
        # browser evaluates b, then a, then main.
        status, joined, errors = join({
            "main.js": "import { a } from './a.js';\nimport { b } from './b.js';\n"
                       "seen.push('main ' + a() + b);\n",
            "a.js": "import { b } from './b.js';\nseen.push('a');\n"
                    "export function a() { return 'a' + b; }\n",
            "b.js": "import { a } from './a.js';\nseen.push('b');\nexport const b = 'b';\n"
                    "export let later = 0;\nexport function bump() { later += 1; }\n",
        })
        self.assertEqual((status, errors), (0, ""))
        run = subprocess.run(["node", "-e", "const seen = [];\n" + joined +
                              "\nconsole.log(seen.join(','));"],
                             capture_output=True, text=True, check=True)
        self.assertEqual(run.stdout.strip(), "b,a,main abb")
        self.assertNotIn("import", joined)
        self.assertNotIn("export", joined)
        self.assertTrue(joined.startswith("'use strict';"))

    def test_what_would_run_differently_joined_is_refused_with_its_line(self):
        cases = [
            # (case, modules beside main.js, what the refusal says)
            ("a name used but not imported",
             {"main.js": "import './a.js';\nfirst();\n", "a.js": "export function first() {}\n"},
             "main.js:2: uses first of a.js without importing it"),
            ("an imported name assigned to",
             {"main.js": "import { n } from './a.js';\nn = 2;\n", "a.js": "export let n = 1;\n"},
             "main.js:2: assigns n, which it imports"),
            ("an imported name counted up",
             {"main.js": "import { n } from './a.js';\nn++;\n", "a.js": "export let n = 1;\n"},
             "main.js:2: assigns n, which it imports"),
            ("one name in two modules",
             {"main.js": "import './a.js';\nconst x = 1;\n", "a.js": "const x = 2;\n"},
             "declares x, as"),
            ("a name its module does not export",
             {"main.js": "import { y } from './a.js';\n", "a.js": "const y = 1;\n"},
             "main.js:1: a.js exports no y"),
            ("an import under another name",
             {"main.js": "import { y as z } from './a.js';\nz;\n", "a.js": "export const y = 1;\n"},
             "only plain named imports"),
            ("a default export",
             {"main.js": "import './a.js';\n", "a.js": "export default 1;\n"},
             "only `export` before a declaration"),
            ("a module outside the folder",
             {"main.js": "import '../elsewhere.js';\n"}, "not a module beside it"),
            ("a module that is not there",
             {"main.js": "import './gone.js';\n"}, "gone.js does not exist"),
            ("a module nobody imports",
             {"main.js": "1;\n", "lost.js": "2;\n"}, "lost.js: imported by no module"),
            ("a module that does not parse",
             {"main.js": "import './a.js';\n", "a.js": "function (\n"}, "a.js: Unexpected token"),
        ]
        for case, modules, refusal in cases:
            with self.subTest(case):
                status, joined, errors = join(modules)
                self.assertEqual(status, 1)
                self.assertEqual(joined, "")
                self.assertIn(refusal, errors)

    def test_local_names_and_properties_are_not_taken_for_another_modules(self):
        status, _, errors = join({
            "main.js": "import './a.js';\n"
                       "function f(first, { second = 1 } = {}) {\n"
                       "  const third = { first: 1, [first]: 2 };\n"
                       "  try { third.first(); } catch (first) { first.second; }\n"
                       "  for (const second of []) second;\n"
                       "  return (x) => x.third + second;\n"
                       "}\nf();\n",
            "a.js": "export const first = 1, second = 2, third = 3;\n",
        })
        self.assertEqual((status, errors), (0, ""))


class Stylesheet(unittest.TestCase):
    def test_comments_and_spaces_that_separate_nothing_go(self):
        sheet = ("/* a comment */\n:root {\n  --bar: 2.5rem;\n}\nheader h1,\n#a[x=\"y\"] {\n"
                 "  margin: 0 auto 0 0;\n  width: calc((100vh - var(--bar)) * 4 / 3);\n}\n"
                 "@media (max-width: 32rem) {\n  a :hover { b: c; }\n}\n")
        self.assertEqual(web_site.stylesheet(sheet),
                         ":root{--bar:2.5rem;}header h1,#a[x=\"y\"]{margin:0 auto 0 0;"
                         "width:calc((100vh - var(--bar)) * 4 / 3);}"
                         "@media (max-width:32rem){a :hover{b:c;}}\n")

    def test_a_sheet_whose_spaces_could_mean_something_is_refused(self):
        for sheet in ('a{content:"x y"}', "a{content:'a;b'}", "a{b:url(a b)}", "a{b:c}*/"):
            with self.subTest(sheet):
                with self.assertRaises(SystemExit):
                    web_site.stylesheet(sheet)

    def test_the_pages_sheet_minifies(self):
        with open(os.path.join(ROOT, "web", "style.css")) as f:
            sheet = f.read()
        small = web_site.stylesheet(sheet)
        self.assertLess(len(small), len(sheet))
        self.assertNotIn("/*", small)


if __name__ == "__main__":
    unittest.main(verbosity=2)
