#!/usr/bin/python3
"""The browser edition in a real browser: build-web/ served on 127.0.0.1 and
driven in headless Chromium through selenium.

usage: web_test.py SITE_FOLDER DESKTOP_BINARY [unittest arguments]

BRINTLE_WEB_PORT picks the port to serve on (any free one by default).
"""
import base64
import functools
import gzip
import http.server
import json
import os
import re
import runpy
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

SITE = None
DESKTOP = None
SLOT = 130

# The colour codes of the default palette as the page draws them.
BLACK = (0, 0, 0)
BROWN = (0xAA, 0x55, 0x00)  # attribute 6, the program's own text


def serving_handler():
    """The handler of `make serve-web` (tools/serve-web.py), which the
    tests serve the site with."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                        "serve-web.py")
    # A file name with a hyphen is no module name: its globals are run from
    # the path instead.
    return runpy.run_path(path, run_name="serve_web")["Handler"]


Handler = serving_handler()


def statement_file(texts):
    """The bytes of a statement file holding `texts` (code page bytes)."""
    out = bytearray()
    for i, text in enumerate(texts):
        record = len(text).to_bytes(2, "little") + text
        if i + 1 < len(texts):
            record = record.ljust(SLOT, b"\0")
        out += record
    return bytes(out)


def records_of(data):
    """The texts of a statement file's whole records."""
    texts = []
    for offset in range(0, len(data), SLOT):
        if offset + 2 > len(data):
            break
        length = int.from_bytes(data[offset:offset + 2], "little")
        if offset + 2 + length > len(data):
            break
        texts.append(data[offset + 2:offset + 2 + length])
    return texts


def desktop_file(directory, name, statements, seed=None):
    """Runs the desktop program in plain mode in `directory`, telling it
    `statements` under `name` (with the random choices from `seed`, where
    which of them are stored matters); returns the file it made."""
    script = "n\n2\n%s\n%sBYE.\nQ\n" % (name, "".join(s + "\n" for s in statements))
    seeded = ["--seed", str(seed)] if seed is not None else []
    subprocess.run([DESKTOP, "--plain", "--fast"] + seeded, input=script.encode(), cwd=directory,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)
    with open(os.path.join(directory, name.upper()), "rb") as f:
        return f.read()


class Browser:
    """One headless Chromium with a profile of its own (so its IndexedDB
    starts empty) and the page's helpers."""

    def __init__(self, base, downloads, script_before_page=None):
        options = webdriver.ChromeOptions()
        self.profile = tempfile.mkdtemp(prefix="brintle-chromium-")
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--window-size=1280,900", f"--user-data-dir={self.profile}",
                         # Tabs in the background keep their timers' pace.
                         "--disable-background-timer-throttling",
                         "--disable-renderer-backgrounding",
                         "--disable-backgrounding-occluded-windows"):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {
            "download.default_directory": downloads,
            "download.prompt_for_download": False,
        })
        service = Service("/usr/bin/chromedriver") if os.path.exists("/usr/bin/chromedriver") \
            else Service()
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": downloads})
        self.script_before_page = script_before_page
        self.before_page()
        self.base = base

    def before_page(self):
        # Each tab takes the script for the pages it loads from now on.
        if self.script_before_page:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": self.script_before_page})

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- the page ----------------------------------------------------------

    def open(self, query="?fast&seed=7"):
        self.driver.get(self.base + query)
        self.wait_for_prompt("Would you like instructions", count=1)

    def new_tab(self, query="?fast&seed=7"):
        self.driver.switch_to.new_window("tab")
        self.before_page()
        self.open(query)
        return self.driver.current_window_handle

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def log_lines(self):
        return self.js("return Array.from(document.getElementById('log').children,"
                       " e => e.textContent)")

    def prompts(self):
        return int(self.js("return document.getElementById('log').dataset.prompts || '0'"))

    def wait_until(self, what, check, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            value = check()
            if value:
                return value
            time.sleep(0.02)
        raise AssertionError("timed out waiting for %s; the log:\n%s"
                             % (what, "\n".join(self.log_lines())))

    def wait_for_prompt(self, text="", count=None):
        """Waits until the program waits for typing (the `count`th time, or
        the next time), at a prompt that contains `text`."""
        goal = count if count is not None else self.prompts() + 1
        self.wait_until("a prompt %r" % text, lambda: self.prompts() >= goal and text in
                        (self.js("return document.getElementById('log').dataset.prompt") or ""))

    def type(self, line, wait=True):
        """Types a line and waits until the program waits for the next one."""
        before = self.prompts()
        self.driver.find_element("id", "keys").send_keys(line + Keys.ENTER)
        if wait:
            self.wait_until("the prompt after %r" % line, lambda: self.prompts() > before)

    def start(self, name, wait=True):
        """Answers the start-up questions: no instructions, no thinking
        sounds, the name."""
        self.type("n")
        self.type("2")
        self.wait_for_prompt("PLEASE ENTER YOUR NAME", count=3)
        self.type(name, wait)

    def screen(self):
        """The canvas as rows of (r, g, b), 640 x 350."""
        data = base64.b64decode(self.js("""
            const d = document.getElementById('screen').getContext('2d')
                .getImageData(0, 0, 640, 350).data;
            let s = '';
            for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            return btoa(s);"""))
        return [[tuple(data[(y * 640 + x) * 3:(y * 640 + x) * 3 + 3]) for x in range(640)]
                for y in range(350)]

    def stored(self, name):
        """The bytes IndexedDB holds under `name`, or None."""
        data = self.driver.execute_async_script("""
            const [name, done] = arguments;
            const request = indexedDB.open('brintle');
            request.onsuccess = () => {
              const get = request.result.transaction('statement-files').objectStore('statement-files').get(name);
              get.onsuccess = () => done(get.result ? Array.from(get.result) : null);
              get.onerror = () => done(null);
            };
            request.onerror = () => done(null);""", name)
        return None if data is None else bytes(data)

    def put(self, name, data):
        """Stores `data` in IndexedDB under `name`, as another tab would."""
        self.driver.execute_async_script("""
            const [name, data, done] = arguments;
            const request = indexedDB.open('brintle', 1);
            request.onupgradeneeded = () => request.result.createObjectStore('statement-files');
            request.onsuccess = () => {
              const transaction = request.result.transaction('statement-files', 'readwrite');
              transaction.objectStore('statement-files').put(new Uint8Array(data), name);
              transaction.oncomplete = () => done(true);
            };""", name, list(data))


def serve(folder):
    """Serves `folder` on 127.0.0.1 as `make serve-web` does; returns the
    server and its address."""
    handler = functools.partial(Handler, directory=folder)
    port = int(os.environ.get("BRINTLE_WEB_PORT", "0"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def stop(server):
    server.shutdown()
    server.server_close()


class Served(unittest.TestCase):
    """The site served on 127.0.0.1 for the tests of the class."""

    @classmethod
    def setUpClass(cls):
        cls.server, cls.base = serve(SITE)
        cls.downloads = tempfile.mkdtemp(prefix="brintle-downloads-")

    @classmethod
    def tearDownClass(cls):
        stop(cls.server)
        shutil.rmtree(cls.downloads, ignore_errors=True)


class WebEdition(Served):
    def setUp(self):
        self.browser = Browser(self.base, self.downloads)

    def tearDown(self):
        self.browser.quit()

    def converse(self, browser, name, statements):
        browser.start(name)
        for statement in statements:
            browser.type(statement)

    def test_conversation_on_the_canvas_and_in_the_log_then_the_end_page(self):
        b = self.browser
        b.open()
        long_line = "I LIKE GREEN TEA AND BLACK TEA AND WHITE TEA AND EVERY OTHER TEA THAT GROWS" \
            " ON THE HILLS OF THE EAST."
        self.converse(b, "ada", ["I LIKE GREEN TEA.", long_line])
        lines = b.log_lines()
        self.assertIn(long_line, lines, "a line that wrapped on the screen is one line in the log")
        for expected in ("Would you like instructions (Y/N)? n",
                         "Failsafe test passed! Ready to recieve input.",
                         "PLEASE ENTER YOUR NAME. <8 DIGITS? ada",
                         "HELLO ADA. COULD YOU ENTER A FEW STATEMENTS",
                         "I LIKE GREEN TEA."):
            self.assertIn(expected, lines, expected)
        # The animation's lines above the text window, never the background
        # colour everywhere; the greeting's text in the program's colour.
        screen = b.screen()
        self.assertGreater(len(set(screen[125])), 8, "the thinking animation's coloured lines")
        self.assertEqual(set(screen[251]), {BLACK}, "the row between animation and text")
        text_window = {p for row in screen[252:] for p in row}
        self.assertIn(BROWN, text_window, "the program's text in attribute 6")

        # A click or a tap on the screen gives the keys to the hidden input
        # (on a touch screen, that brings up its keyboard); the button
        # switches full screen on and off.
        b.js("document.activeElement.blur()")
        b.driver.find_element("id", "screen-box").click()
        self.assertEqual(b.js("return document.activeElement.id"), "keys")
        for expected in (True, False):
            b.driver.find_element("id", "full-screen").click()
            b.wait_until("full screen %s" % expected,
                         lambda: b.js("return document.fullscreenElement !== null") == expected)

        b.type("BYE.")
        b.wait_for_prompt("Tap Q to Quit", count=b.prompts())
        self.assertIn("IT WAS A PLEASURE HELPING YOU, ADA.", b.log_lines())
        self.assertIn("        in this browser's storage for this page.", b.log_lines(),
                      "the closing notice says where the statements are")
        b.driver.find_element("id", "keys").send_keys("q")
        b.wait_until("the end page", lambda: b.js("return document.body.dataset.ended") == "0")
        self.assertTrue(b.driver.find_element("id", "ended").is_displayed())
        b.driver.find_element("id", "restart").click()
        b.wait_for_prompt("Would you like instructions", count=1)
        self.assertFalse(b.driver.find_element("id", "ended").is_displayed())

    def test_keys_typed_with_the_memory_panel_open_reach_the_program(self):
        b = self.browser
        b.open()
        b.start("kim")
        panel = b.driver.find_element("id", "memory")
        typing = lambda text: ActionChains(b.driver).send_keys(text).perform()  # noqa: E731

        def said(line, where):
            before = b.prompts()
            where()
            typing(line + Keys.ENTER)
            b.wait_until("the prompt after %r" % line, lambda: b.prompts() > before)
            self.assertIn(line, b.log_lines())
            self.assertTrue(panel.is_displayed(), "the panel stays open")

        # Whatever has the focus after a click on the Memory button, on the
        # panel's heading or on its status line, every key goes to the
        # program, Space and the first letter included.
        said("I AM BACK.", lambda: b.driver.find_element("id", "memory-button").click())
        said("HELLO.", lambda: b.driver.find_element("id", "memory-title").click())

        # The panel's text field keeps its keys.
        field = b.driver.find_element("id", "upload-name")
        field.click()
        before = b.prompts()
        typing("NOTES " + Keys.ENTER)
        self.assertEqual(field.get_attribute("value"), "NOTES ")
        self.assertEqual(b.prompts(), before)

        # A header button reached from the keyboard keeps Enter (it closes
        # the panel) and hands the other keys on.
        b.js("document.getElementById('memory-button').focus()")
        typing(Keys.ENTER)
        b.wait_until("the panel closed", lambda: not panel.is_displayed())
        b.js("document.getElementById('memory-button').focus()")
        said_line = "I LIKE TEA."
        before = b.prompts()
        typing(said_line + Keys.ENTER)
        b.wait_until("the prompt after the line", lambda: b.prompts() > before)
        self.assertIn(said_line, b.log_lines())
        self.assertEqual(b.js("return document.activeElement.id"), "keys")

    def saved_transcript(self, b):
        """Clicks "Save transcript" and returns the file it downloads."""
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        b.driver.find_element("id", "save-transcript").click()
        found = b.wait_until("the transcript", lambda: [
            n for n in os.listdir(self.downloads) if re.fullmatch(
                r"brintle-\d{4}-\d{2}-\d{2}-\d{4}\.txt", n)], timeout=20)
        path = os.path.join(self.downloads, found[0])
        with open(path, "rb") as f:
            return f.read()

    def test_the_saved_transcript_is_what_the_desktop_log_holds(self):
        lines = ["n", "2", "tea", "I LIKE GREEN TEA.",
                 "MY SISTER LIKES BLACK TEA AND SHE DRINKS IT EVERY MORNING BEFORE SHE GOES TO"
                 " WORK AT THE MILL.", "WHY DO I LIKE TEA?", "BYE.", "q"]
        with tempfile.TemporaryDirectory() as directory:
            desktop = subprocess.run([DESKTOP, "--plain", "--fast", "--seed", "7"],
                                     input="".join(l + "\n" for l in lines).encode(),
                                     cwd=directory, capture_output=True, timeout=120).stdout
        b = self.browser
        b.open()
        for line in lines[:-2]:
            b.type(line)
        # Saved at a prompt: every finished line so far, whatever the
        # page's own log still shows.
        b.js("document.getElementById('log').replaceChildren()")
        so_far = self.saved_transcript(b)
        self.assertGreater(so_far.count(b"\n"), 20)
        self.assertEqual(so_far, desktop[:len(so_far)])
        self.assertIn(b"WORK AT THE MILL.\n", so_far, "a wrapped line is one line")
        # Saved after the end: the whole conversation, the closing notice's
        # line about where the files are as each front end says it.
        b.type("BYE.")
        b.driver.find_element("id", "keys").send_keys("q")
        b.wait_until("the end page", lambda: b.js("return document.body.dataset.ended") == "0")
        whole = self.saved_transcript(b)
        self.assertEqual(whole, re.sub(rb"        in the directory [^\n]*\n",
                                       b"        in this browser's storage for this page.\n",
                                       desktop))

    def test_a_character_the_code_page_cannot_hold_is_one_black_square(self):
        # A key whose value is a Chinese letter, and an emoji that the
        # page's input takes (as from a touch keyboard or an input method):
        # each is one black square on the screen and in the file, and
        # neither line is refused.
        b = self.browser
        b.open()
        b.start("zoe")
        b.type("I am \u4e2d.")
        before = b.prompts()
        b.js("const keys = document.getElementById('keys');"
             " keys.value = arguments[0]; keys.dispatchEvent(new Event('input'));",
             "I like \U0001F600 a lot.")
        b.driver.find_element("id", "keys").send_keys(Keys.ENTER)
        b.wait_until("the reply", lambda: b.prompts() > before)
        lines = b.log_lines()
        self.assertIn("I am \u25a0.", lines)
        self.assertIn("I like \u25a0 a lot.", lines)
        self.assertNotIn("TOO MANY SPACES!", lines)
        self.assertIn(b"YOU ARE \xfe", records_of(b.stored("ZOE")))

    def test_a_reload_greets_a_returning_user(self):
        b = self.browser
        b.open()
        self.converse(b, "max", ["MY DOG NUMBER %d LIKES LONG WALKS." % i for i in range(1, 10)])
        stored = records_of(b.stored("MAX"))
        self.assertGreaterEqual(len(stored), 5, "most statements are stored")
        b.driver.refresh()
        b.wait_for_prompt("Would you like instructions", count=1)
        b.start("max")
        lines = b.log_lines()
        self.assertIn("HELLO AGAIN, MAX.", lines)
        remember = [l for l in lines if l.startswith("REMEMBER SAYING THAT ")]
        self.assertEqual(len(remember), 1, lines)
        self.assertIn(remember[0][len("REMEMBER SAYING THAT "):-1].encode(), stored)

    def test_two_tabs_under_one_name_keep_every_statement(self):
        b = self.browser
        first = b.driver.current_window_handle
        b.open()
        b.start("pat")
        second = b.new_tab("?fast&seed=8")
        b.start("pat")
        # Turn by turn, each tab adds a statement; after each turn the file
        # holds what it held plus at most that one statement (stored in most
        # turns, kept back by the program in some), never less.
        expected = []
        for turn in range(12):
            tab = (first, second)[turn % 2]
            b.driver.switch_to.window(tab)
            statement = "TAB %d SAYS THE RIVER NUMBER %d RUNS FAST." % (turn % 2 + 1, turn)
            b.type(statement)
            now = records_of(b.stored("PAT") or b"")
            self.assertEqual(now[:len(expected)], expected, "turn %d kept the earlier ones" % turn)
            self.assertLessEqual(len(now), len(expected) + 1, "turn %d" % turn)
            if len(now) > len(expected):
                self.assertEqual(now[-1], ("TAB %d SAYS THE RIVER NUMBER %d RUNS FAST"
                                           % (turn % 2 + 1, turn)).encode())
            expected = now
        self.assertGreaterEqual(len(expected), 6, "most turns stored their statement")

        # The panel's download is the file itself, byte for byte.
        b.driver.find_element("id", "memory-button").click()
        entry = b.wait_until("PAT in the panel", lambda: b.driver.find_elements(
            "css selector", "#memory-names details[data-name='PAT']"))[0]
        entry.find_element("tag name", "summary").click()
        self.assertIn("1\tTAB 1 SAYS",
                      entry.find_element("tag name", "pre").get_attribute("textContent"))
        entry.find_element("xpath", ".//button[text()='Download']").click()
        path = os.path.join(self.downloads, "PAT")
        b.wait_until("the download", lambda: os.path.exists(path) and
                     os.path.getsize(path) == len(statement_file(expected)), timeout=20)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), statement_file(expected))

    def test_a_file_from_the_desktop_program_uploads_and_is_recalled(self):
        b = self.browser
        with tempfile.TemporaryDirectory() as directory:
            made = desktop_file(directory, "bob", ["MY CAT NUMBER %d LIKES WARM MILK." % i
                                                   for i in range(1, 9)])
            desktop_records = records_of(made)
            self.assertGreaterEqual(len(desktop_records), 5)
            b.open()
            b.driver.find_element("id", "memory-button").click()
            b.driver.find_element("id", "upload-file").send_keys(os.path.join(directory, "BOB"))
            b.driver.find_element("id", "upload").click()
            b.wait_until("the upload", lambda: "Stored" in
                         b.driver.find_element("id", "memory-status").text)
            self.assertEqual(b.stored("BOB"), made)

            # A second upload over it asks first; declined, nothing changes.
            damaged = bytearray(made)
            damaged[SLOT] = 200  # record 2's length above 128
            damaged_path = os.path.join(directory, "damaged")
            with open(damaged_path, "wb") as f:
                f.write(damaged)
            b.driver.find_element("id", "upload-file").send_keys(damaged_path)
            b.driver.find_element("id", "upload-name").send_keys("bob")
            b.driver.find_element("id", "upload").click()
            b.wait_until("the refusal", lambda: "damaged statement file, so it was not stored" in
                         b.driver.find_element("id", "memory-status").text)
            self.assertIn("(2)", b.driver.find_element("id", "memory-status").text)
            self.assertEqual(b.stored("BOB"), made, "a damaged file is not taken")

            # A whole file over a stored name asks first: declined, nothing
            # changes; accepted, it replaces the name's file.
            other = statement_file([b"ANOTHER FILE"])
            with open(damaged_path, "wb") as f:
                f.write(other)
            for accept, expected in ((False, made), (True, other)):
                b.driver.find_element("id", "upload-file").send_keys(damaged_path)
                b.driver.find_element("id", "upload-name").clear()
                b.driver.find_element("id", "upload-name").send_keys("Bob")
                b.driver.find_element("id", "upload").click()
                alert = b.wait_until("the question", lambda: self.alert(b))
                self.assertIn("Replace the statements stored under BOB", alert.text)
                alert.accept() if accept else alert.dismiss()
                b.wait_until("the upload's end", lambda: b.stored("BOB") == expected, timeout=10)
            with open(damaged_path, "wb") as f:
                f.write(made)
            b.driver.find_element("id", "upload-file").send_keys(damaged_path)
            b.driver.find_element("id", "upload-name").send_keys("bob")
            b.driver.find_element("id", "upload").click()
            b.wait_until("the question", lambda: self.alert(b)).accept()
            b.wait_until("the file back", lambda: b.stored("BOB") == made, timeout=10)

        b.driver.find_element("id", "keys").click()
        b.start("bob")
        lines = b.log_lines()
        self.assertIn("HELLO AGAIN, BOB.", lines)
        remember = [l for l in lines if l.startswith("REMEMBER SAYING THAT ")]
        self.assertIn(remember[0][len("REMEMBER SAYING THAT "):-1].encode(), desktop_records)

        # Forget, once confirmed, takes the name's file away. (The panel,
        # closed and opened again, reads the names anew.)
        b.driver.find_element("id", "memory-button").click()
        b.driver.find_element("id", "memory-button").click()
        entry = b.wait_until("BOB in the panel", lambda: b.driver.find_elements(
            "css selector", "#memory-names details[data-name='BOB']"))[0]
        entry.find_element("tag name", "summary").click()
        entry.find_element("xpath", ".//button[text()='Forget']").click()
        b.wait_until("the question", lambda: self.alert(b)).accept()
        b.wait_until("BOB forgotten", lambda: b.stored("BOB") is None, timeout=10)

    def test_the_panel_lists_and_forgets_as_the_memory_commands_do(self):
        # A file with a damaged record in its middle: the panel shows what
        # `--list` shows (the whole records on both sides of the damaged one,
        # which is named), and Forget says what `--forget` says.
        data = bytearray(statement_file([b"FIRST ONE", b"SECOND", "CAF\u00c9 TROIS".encode("cp437")]))
        data[SLOT] = 200
        b = self.browser
        b.open()
        # The cursor blinks for as long as the program waits, eight
        # sixtieths of a second on and eight off: over a second, about 7.5
        # changes, and still changing later.
        blinking = '''
            const [seconds, done] = arguments, cursor = document.getElementById('cursor');
            let changes = 0, last = getComputedStyle(cursor).opacity;
            const end = performance.now() + seconds * 1000;
            (function look() {
              const now = getComputedStyle(cursor).opacity;
              if (now !== last) { changes++; last = now; }
              if (performance.now() < end) setTimeout(look, 5); else done(changes);
            })();'''
        self.assertIn(b.driver.execute_async_script(blinking, 1), range(6, 10))
        time.sleep(2)
        self.assertGreater(b.driver.execute_async_script(blinking, 0.5), 2)
        b.put("ZED", data)
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "ZED"), "wb") as f:
                f.write(data)
            desktop = lambda *args: subprocess.run(  # noqa: E731
                [DESKTOP, "--data-dir", directory] + list(args), capture_output=True, text=True)
            listed = desktop("--list", "ZED")
            self.assertEqual(listed.returncode, 1)
            self.assertIn("3\tCAF\u00c9 TROIS", listed.stdout)
            b.driver.find_element("id", "memory-button").click()
            entry = b.wait_until("ZED in the panel", lambda: b.driver.find_elements(
                "css selector", "#memory-names details[data-name='ZED']"))[0]
            entry.find_element("tag name", "summary").click()
            self.assertEqual(entry.find_element("tag name", "pre").get_attribute("textContent"),
                             listed.stdout + listed.stderr)
            entry.find_element("xpath", ".//button[text()='Forget']").click()
            b.wait_until("the question", lambda: self.alert(b)).accept()
            b.wait_until("ZED forgotten", lambda: b.stored("ZED") is None, timeout=10)
            forgot = desktop("--forget", "ZED")
            self.assertEqual(forgot.returncode, 0)
            b.wait_until("the panel's answer", lambda: b.driver.find_element(
                "id", "memory-status").text == forgot.stdout.strip())
        self.assertEqual(b.driver.find_elements(
            "css selector", "#memory-names details[data-name='ZED']"), [])

    def upload(self, b, path, name=""):
        b.driver.find_element("id", "upload-file").send_keys(path)
        b.driver.find_element("id", "upload-name").clear()
        b.driver.find_element("id", "upload-name").send_keys(name)
        # The answer comes after the page has read the file: the last one's
        # is cleared first, so that it is never taken for this one's.
        b.js("document.getElementById('memory-status').textContent = ''")
        b.driver.find_element("id", "upload").click()
        return b.wait_until("the upload's answer", lambda: b.driver.find_element(
            "id", "memory-status").text)

    def test_an_upload_is_a_statement_file_damaged_or_not_or_no_statement_file(self):
        readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
        whole = statement_file([b"ONE", b"TWO"])
        trailing_garbage = whole.ljust(2 * SLOT, b"\0") + b"\xff" * (3 * SLOT)
        cases = [
            # (case, bytes, what the panel says, what is stored under the name)
            ("a text file", open(readme, "rb").read(), "is not a Brintle statement file", None),
            ("one byte", b"A", "is not a Brintle statement file", None),
            ("a first record cut short", b"\x05\x00AB", "is not a Brintle statement file", None),
            ("no bytes", b"", "Stored under UP: 0 statements", b""),
            ("a whole file", whole, "Stored under UP: 2 statements", whole),
            ("whole records then impossible lengths", trailing_garbage,
             "is a damaged statement file, so it was not stored", None),
            ("far too large", whole.ljust(17 * 1024 * 1024, b"\0"), "far too large", None),
        ]
        b = self.browser
        b.open()
        b.driver.find_element("id", "memory-button").click()
        with tempfile.TemporaryDirectory() as directory:
            for case, data, answer, stored in cases:
                with self.subTest(case):
                    path = os.path.join(directory, "upload.bin")
                    with open(path, "wb") as f:
                        f.write(data)
                    said = self.upload(b, path, "up")
                    self.assertIn(answer, said)
                    self.assertNotIn("brintle", said.lower().replace("brintle statement", ""))
                    if "not a Brintle" in answer or "too large" in answer:
                        self.assertEqual(said.count("\n"), 0, "one line")
                    self.assertEqual(b.stored("UP"), stored)
                    b.js("indexedDB.open('brintle').onsuccess = (e) => e.target.result"
                         ".transaction('statement-files', 'readwrite')"
                         ".objectStore('statement-files').delete('UP')")
                    b.wait_until("UP gone", lambda: b.stored("UP") is None)

    def repaired_on_the_desktop(self, data):
        with tempfile.TemporaryDirectory() as directory:
            with open(os.path.join(directory, "FILE"), "wb") as f:
                f.write(data)
            subprocess.run([DESKTOP, "--data-dir", directory, "--repair", "FILE"],
                           capture_output=True, check=True)
            with open(os.path.join(directory, "FILE"), "rb") as f:
                return f.read()

    def test_a_damaged_file_keeps_its_whole_records_as_the_desktop_repair_does(self):
        data = bytearray(statement_file([b"FIRST ONE", b"SECOND", b"THIRD", b"FOURTH"]))
        data[SLOT] = 200
        data[2 * SLOT + 1] = 9
        data = bytes(data)
        repaired = self.repaired_on_the_desktop(data)
        self.assertEqual(records_of(repaired), [b"FIRST ONE", b"FOURTH"])
        b = self.browser
        b.open()

        # Uploaded, it is offered and stored only once the user takes it.
        b.driver.find_element("id", "memory-button").click()
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "damaged")
            with open(path, "wb") as f:
                f.write(data)
            said = self.upload(b, path, "fix")
        self.assertIn("2 records are damaged (2, 3); 2 whole records can be kept", said)
        self.assertIsNone(b.stored("FIX"))
        b.driver.find_element("xpath", "//button[text()='Store its 2 whole records under FIX']").click()
        b.wait_until("the repaired upload", lambda: b.stored("FIX") == repaired)

        # Stored, the conversation stops at it and the page says what to do
        # in its own words; the panel's entry keeps the whole records.
        b.put("ZOE", data)
        b.driver.find_element("id", "memory-button").click()
        b.driver.find_element("id", "keys").click()
        b.start("zoe", wait=False)
        b.wait_until("the end page", lambda: b.js("return document.body.dataset.ended") == "1")
        told = b.driver.find_element("id", "ended-failure").text
        self.assertIn("Open Memory", told)
        self.assertNotIn("--", told)
        b.driver.find_element("id", "memory-button").click()
        entry = b.wait_until("ZOE in the panel", lambda: b.driver.find_elements(
            "css selector", "#memory-names details[data-name='ZOE']"))[0]
        self.assertIn("damaged", entry.find_element("tag name", "summary").text)
        entry.find_element("tag name", "summary").click()
        entry.find_element("xpath", ".//button[text()='Keep the whole records']").click()
        b.wait_until("the question", lambda: self.alert(b)).accept()
        b.wait_until("ZOE repaired", lambda: b.stored("ZOE") == repaired)
        self.assertNotIn("--", b.driver.find_element("id", "memory-status").text)

    @staticmethod
    def alert(browser):
        try:
            return browser.driver.switch_to.alert
        except NoAlertPresentException:
            return None

    def test_a_seed_that_is_no_seed_ends_the_session_before_it_starts(self):
        b = self.browser
        b.driver.get(self.base + "?seed=-1")
        b.wait_until("the end page", lambda: b.js("return document.body.dataset.ended") == "1")
        self.assertIn("no seed", b.driver.find_element("id", "ended-failure").text)

    def test_a_name_whose_lock_another_tab_holds_is_permission_denied(self):
        b = self.browser
        b.open()
        # Another tab of the page takes the name's lock and keeps it.
        b.new_tab()
        b.js("navigator.locks.request('brintle-file:LEE', () => new Promise(() => {}))")
        b.driver.switch_to.window(b.driver.window_handles[0])
        b.start("lee", wait=False)
        b.wait_until("the end page", lambda: b.js("return document.body.dataset.ended") == "1",
                     timeout=20)
        self.assertEqual(b.driver.find_element("id", "ended-failure").text, "Permission denied")


# Holds the program's WebAssembly back, on an address with ?hold, until
# the test calls window.letLoad(): the page shows "Loading Brintle..." all
# the while.
HOLD_LOADING = """
if (new URLSearchParams(location.search).has('hold')) {
  const held = new Promise((resolve) => { window.letLoad = resolve; });
  for (const how of ['instantiate', 'instantiateStreaming']) {
    const real = WebAssembly[how];
    WebAssembly[how] = (...args) => held.then(() => real.apply(WebAssembly, args));
  }
}
"""


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def severe_errors(browser):
    """The errors the page's console reported (an uncaught exception among
    them)."""
    return [entry["message"] for entry in browser.driver.get_log("browser")
            if entry["level"] == "SEVERE"]


class HostileInput(Served):
    """The page under what a user may do that it did not expect."""

    def setUp(self):
        self.browser = Browser(self.base, self.downloads, HOLD_LOADING)

    def tearDown(self):
        self.browser.quit()

    upload = WebEdition.upload
    alert = staticmethod(WebEdition.alert)

    def loading(self, b, query):
        b.driver.get(self.base + query)
        b.wait_until("the loading notice", lambda: b.driver.find_element(
            "id", "loading").is_displayed())

    def test_keys_typed_while_the_page_loads_reach_the_program(self):
        b = self.browser
        self.loading(b, "?fast&seed=7&hold")
        keys = b.driver.find_element("id", "keys")
        for key in ("n", Keys.ENTER, "2", Keys.ENTER):
            keys.send_keys(key)
        self.assertEqual(b.prompts(), 0)
        self.assertTrue(b.driver.find_element("id", "loading").is_displayed())
        b.js("window.letLoad()")
        b.wait_for_prompt("PLEASE ENTER YOUR NAME", count=3)
        self.assertIn("Would you like instructions (Y/N)? n", b.log_lines())
        self.assertIn("? 2", b.log_lines())
        b.type("kit")
        self.assertIn("HELLO KIT.", " ".join(b.log_lines()))

    def test_the_memory_panel_while_the_page_loads_says_so_then_fills_in(self):
        b = self.browser
        b.driver.get(self.base + "?fast")
        b.wait_for_prompt("Would you like instructions", count=1)
        b.put("PAT", statement_file([b"I LIKE TEA", b"I LIKE THE SEA"]))
        self.loading(b, "?fast&hold")
        b.driver.find_element("id", "memory-button").click()
        self.assertIn("still loading", b.driver.find_element("id", "memory-names").text)
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "PAT")
            with open(path, "wb") as f:
                f.write(statement_file([b"ANOTHER"]))
            said = self.upload(b, path, "pat")
        self.assertIn("still loading", said)
        self.assertEqual(b.stored("PAT"), statement_file([b"I LIKE TEA", b"I LIKE THE SEA"]))
        self.assertEqual(severe_errors(b), [])
        b.js("window.letLoad()")
        entry = b.wait_until("PAT in the panel", lambda: b.driver.find_elements(
            "css selector", "#memory-names details[data-name='PAT']"))[0]
        b.wait_until("its count", lambda: "2 statements" in entry.get_attribute("textContent"))

    def test_the_replace_question_holds_no_lock_and_minds_a_change_meanwhile(self):
        b = self.browser
        b.open()
        b.put("SAM", statement_file([b"I LIKE TEA"]))
        first = b.driver.current_window_handle
        second = b.new_tab()
        b.driver.switch_to.window(first)
        b.driver.find_element("id", "memory-button").click()
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "upload")
            with open(path, "wb") as f:
                f.write(statement_file([b"A NEW ONE"]))
            b.driver.find_element("id", "upload-file").send_keys(path)
            b.driver.find_element("id", "upload-name").send_keys("sam")
            b.js("document.getElementById('memory-status').textContent = ''")
            b.driver.find_element("id", "upload").click()
            b.wait_until("the question", lambda: self.alert(b))
            # While it is asked, a conversation under the name goes on.
            b.driver.switch_to.window(second)
            b.start("sam")
            b.type("I LIKE COFFEE.")
            self.assertIsNone(b.js("return document.body.dataset.ended"))
            changed = b.stored("SAM")
            self.assertEqual(len(records_of(changed)), 2)
            # Taken after the change, the answer stores nothing.
            b.driver.switch_to.window(first)
            b.driver.switch_to.alert.accept()
            said = b.wait_until("the answer", lambda: b.driver.find_element(
                "id", "memory-status").text)
            self.assertIn("changed while you were asked, so the file was not stored", said)
            self.assertEqual(b.stored("SAM"), changed)
            # Asked again with nothing changed, it replaces the file.
            b.js("document.getElementById('memory-status').textContent = ''")
            b.driver.find_element("id", "upload").click()
            b.wait_until("the question", lambda: self.alert(b)).accept()
            said = b.wait_until("the answer", lambda: b.driver.find_element(
                "id", "memory-status").text)
        self.assertIn("Stored under SAM: 1 statement.", said)
        self.assertEqual(b.stored("SAM"), statement_file([b"A NEW ONE"]))

    def test_only_statement_files_are_taken_and_every_file_of_ours_is(self):
        icon = [name for name in os.listdir(SITE) if re.fullmatch(r"brintle-192\.\w+\.png", name)]
        with tempfile.TemporaryDirectory() as directory:
            # Every code page byte the conversation or --import can store:
            # a file of bytes 1..255 listed as text, and that text imported.
            every = statement_file([bytes(range(1, 128)), bytes(range(128, 256))])
            with open(os.path.join(directory, "ALL"), "wb") as f:
                f.write(every)
            listed = subprocess.run([DESKTOP, "--data-dir", directory, "--list", "all"],
                                    capture_output=True, check=True).stdout.decode()
            lines = "".join(line.split("\t", 1)[1] + "\n" for line in listed.splitlines())
            subprocess.run([DESKTOP, "--data-dir", directory, "--import", "imp"],
                           input=lines.encode(), capture_output=True, check=True)
            with open(os.path.join(directory, "IMP"), "rb") as f:
                imported = f.read()
            self.assertEqual(len(records_of(imported)), 2)
            found = set(b"".join(records_of(imported)))
            self.assertLessEqual(set(range(1, 32)) | set(range(0x41, 0x5B)) | {0x7F, 0xFF}, found)
            said = desktop_file(directory, "cat", ["I LIKE TEA\tWITH MILK.", "I LIKE \u263a A LOT.",
                                                   "I AM \u00c9MILE."] +
                                ["MY DOG NUMBER %d IS KIND." % i for i in range(1, 6)],
                                seed=3)  # a run that stores the line with the tab
            self.assertIn(9, said, "the tab was stored")
            text = "I like tea and the sea.\n" * 40
            cases = [
                # (case, bytes, stored?)
                ("the page's icon", read_bytes(os.path.join(SITE, icon[0])), False),
                ("a program", read_bytes("/bin/ls"), False),
                ("a UTF-16 text without a byte-order mark", text.encode("utf-16-le"), False),
                ("a UTF-16 text with one", text.encode("utf-16"), False),
                ("a file --import wrote", imported, True),
                ("a file the conversation wrote", said, True),
                ("the conversation's file cut in its third record", said[:2 * SLOT + 7], True),
            ]
            b = self.browser
            b.open()
            b.driver.find_element("id", "memory-button").click()
            for case, data, stored in cases:
                with self.subTest(case):
                    path = os.path.join(directory, "upload.bin")
                    with open(path, "wb") as f:
                        f.write(data)
                    answer = self.upload(b, path, "up")
                    if stored:
                        self.assertIn("Stored under UP", answer)
                        self.assertEqual(b.stored("UP"), data)
                    else:
                        self.assertEqual(answer, "upload.bin is not a Brintle statement file, "
                                         "so it was not stored.")
                        self.assertIsNone(b.stored("UP"))
                    b.js("indexedDB.open('brintle').onsuccess = (e) => e.target.result"
                         ".transaction('statement-files', 'readwrite')"
                         ".objectStore('statement-files').delete('UP')")
                    b.wait_until("UP gone", lambda: b.stored("UP") is None)

    def test_bytes_past_the_last_record_are_left_out_and_no_damage(self):
        records = statement_file([b"MY NOTE NUMBER %d" % (i % 1000) for i in range(32700)])
        data = records.ljust(32700 * SLOT, b"\0") + b"\xff" * 100000
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "BIG")
            with open(path, "wb") as f:
                f.write(data)
            checked = subprocess.run([DESKTOP, "--data-dir", directory, "--check", "big"],
                                     capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
            b = self.browser
            b.open()
            b.driver.find_element("id", "memory-button").click()
            said = self.upload(b, path)
        self.assertIn("Stored under BIG: 32700 statements.", said)
        self.assertIn("100000 bytes after record 32700 were left out", said)
        self.assertEqual(b.stored("BIG"), data[:32700 * SLOT])
        entry = b.wait_until("BIG in the panel", lambda: b.driver.find_elements(
            "css selector", "#memory-names details[data-name='BIG']"))[0]
        b.wait_until("its count", lambda: "32700 statements" in entry.get_attribute("textContent"))
        self.assertNotIn("damaged", entry.find_element("tag name", "summary")
                         .get_attribute("textContent"))
        self.assertFalse(entry.find_element("css selector", ".repair").is_displayed())
        # Such a file stored by an earlier version is not called damaged.
        b.put("OLD", data)
        b.js("document.getElementById('memory-button').click();"
             "document.getElementById('memory-button').click()")
        old = b.wait_until("OLD in the panel", lambda: b.driver.find_elements(
            "css selector", "#memory-names details[data-name='OLD']"))[0]
        b.wait_until("its count", lambda: "32700 statements" in old.get_attribute("textContent"))
        self.assertNotIn("damaged", old.find_element("tag name", "summary")
                         .get_attribute("textContent"))

    def test_a_pointer_click_in_the_panel_hands_the_typing_back(self):
        b = self.browser
        b.open()
        b.put("ZED", statement_file([b"I LIKE THE HILLS"]))
        b.start("amy")
        b.driver.find_element("id", "memory-button").click()
        entry = b.wait_until("ZED in the panel", lambda: b.driver.find_elements(
            "css selector", "#memory-names details[data-name='ZED']"))[0]
        typing = lambda text: ActionChains(b.driver).send_keys(text).perform()  # noqa: E731
        clicks = [
            ("an entry's summary", lambda: entry.find_element("tag name", "summary")),
            ("an entry's Download", lambda: entry.find_element("xpath", ".//button[text()='Download']")),
            ("Upload", lambda: b.driver.find_element("id", "upload")),
        ]
        for number, (case, control) in enumerate(clicks):
            with self.subTest(case):
                control().click()
                opened = b.js("return arguments[0].open", entry)
                line = "I LIKE TEA NUMBER %d." % (number + 1)
                before = b.prompts()
                typing(line + Keys.ENTER)
                b.wait_until("the prompt after %r" % line, lambda: b.prompts() > before)
                self.assertIn(line, b.log_lines())
                self.assertEqual(b.js("return arguments[0].open", entry), opened,
                                 "Space did not fold the entry")
        # Reached from the keyboard, the summary keeps Space.
        b.js("arguments[0].querySelector('summary').focus()", entry)
        opened = b.js("return arguments[0].open", entry)
        before = b.prompts()
        typing(" ")
        b.wait_until("the entry folded", lambda: b.js("return arguments[0].open", entry) != opened)
        self.assertEqual(b.prompts(), before)

    def test_a_browser_with_no_storage_says_so_at_the_end(self):
        cases = [
            ("no IndexedDB at all",
             "Object.defineProperty(window, 'indexedDB', {value: undefined});"),
            ("an IndexedDB that cannot open",
             "IDBFactory.prototype.open = function () {"
             "  const request = {};"
             "  setTimeout(() => { request.error = new DOMException('no', 'InvalidStateError');"
             "    request.onerror && request.onerror(); });"
             "  return request; };"),
        ]
        for case, script in cases:
            with self.subTest(case):
                b = Browser(self.base, self.downloads, script)
                try:
                    b.open()
                    b.start("ivy", wait=False)
                    b.wait_until("the end page",
                                 lambda: b.js("return document.body.dataset.ended") == "1")
                    told = b.driver.find_element("id", "ended-failure").text
                    self.assertIn("This browser keeps no storage for this page", told)
                    self.assertIn("statements cannot be kept here", told)
                finally:
                    b.quit()

    def test_a_seed_that_is_no_seed_is_shown_as_given(self):
        b = self.browser
        for query, shown in (("?seed=%00", "?seed=%00 is no seed"),
                             ("?seed=1%002", "?seed=1%002 is no seed"),
                             ("?seed=%0A7", "?seed=%0A7 is no seed"),
                             ("?seed=-1", "?seed=-1 is no seed")):
            with self.subTest(query):
                b.driver.get(self.base + query)
                b.wait_until("the end page",
                             lambda: b.js("return document.body.dataset.ended") == "1")
                self.assertIn(shown, b.driver.find_element("id", "ended-failure").text)


AXE = os.environ.get("BRINTLE_AXE",
                     "/usr/local/lib/brintle-npm/node_modules/axe-core/axe.min.js")


def scaled_axis(sources, outputs):
    """What each of `outputs` pixels of an axis shows of `sources`, by the
    window's rule: (pixel, next pixel, weight of the next) a pixel."""
    factor = 1 if outputs <= sources else -(-outputs // sources)
    prescaled = sources * factor
    taps = []
    for o in range(outputs):
        centre = (2 * o + 1) * prescaled / (2 * outputs) - 0.5
        i = max(0, min(prescaled - 1, int(centre // 1)))
        weight = min(max(centre - i, 0.0), 1.0)
        taps.append((i // factor, min(i + 1, prescaled - 1) // factor, weight))
    return taps


class FirstMinutes(Served):
    """What a new user meets first: the page read by a screen reader and by
    axe-core, its picture on a laptop, a phone, an upload of the wrong file."""

    def setUp(self):
        self.browser = Browser(self.base, self.downloads, HOLD_LOADING)

    def tearDown(self):
        self.browser.quit()

    upload = WebEdition.upload

    def metrics(self, b, width, height, scale=1, mobile=False):
        b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})

    def violations(self, b):
        if not os.path.exists(AXE):
            self.fail("axe-core is not at %s: run tools/install-deps.sh test" % AXE)
        with open(AXE) as f:
            b.js(f.read())
        found = b.driver.execute_async_script(
            "axe.run(document).then((r) => arguments[0](r.violations.map((v) => v.id + ': ' +"
            " v.nodes.map((n) => n.target.join(' ')).join(', '))), (e) => arguments[0](['axe: ' + e]))")
        return found

    def test_axe_finds_no_violation_in_any_state_of_the_page(self):
        b = self.browser
        seen = []

        def state(name):
            seen.append(name)
            self.assertEqual(self.violations(b), [], name)

        for width, height, scale, mobile in ((1366, 768, 1, False), (390, 844, 3, True)):
            with self.subTest("%d x %d" % (width, height)):
                self.metrics(b, width, height, scale, mobile)
                b.driver.get(self.base + "?fast&seed=7&hold")
                b.wait_until("the loading notice", lambda: b.driver.find_element(
                    "id", "loading").is_displayed())
                state("loading")
                b.driver.find_element("id", "memory-button").click()
                state("the panel while loading")
                b.driver.find_element("id", "memory-button").click()
                b.js("window.letLoad()")
                b.wait_for_prompt("Would you like instructions", count=1)
                state("the first question, where to type shown")
                b.put("DOT", statement_file([b"ONE", b"TWO"]))
                b.start("ann")
                b.type("I LIKE TEA.")
                b.driver.find_element("id", "calm").click()
                state("a conversation, a notice above it")
                b.driver.find_element("id", "memory-button").click()
                entry = b.wait_until("DOT in the panel", lambda: b.driver.find_elements(
                    "css selector", "#memory-names details[data-name='DOT']"))[0]
                entry.find_element("tag name", "summary").click()
                with tempfile.TemporaryDirectory() as directory:
                    path = os.path.join(directory, "damaged")
                    data = bytearray(statement_file([b"ONE", b"TWO", b"THREE"]))
                    data[SLOT] = 200
                    with open(path, "wb") as f:
                        f.write(data)
                    self.upload(b, path, "fix")
                state("the panel open, an entry open, an upload's offer")
                b.driver.find_element("id", "memory-button").click()
                b.type("BYE.")
                b.wait_for_prompt("Tap Q to Quit", count=b.prompts())
                b.driver.find_element("id", "keys").send_keys("q")
                b.wait_until("the end", lambda: b.js("return document.body.dataset.ended"))
                state("the end page")
                b.driver.get(self.base + "?seed=-1")
                b.wait_until("the end", lambda: b.js("return document.body.dataset.ended"))
                state("the end page with a failure")
                b.driver.execute_cdp_cmd("Network.enable", {})
                b.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*.wasm"]})
                b.driver.get(self.base + "?fast")
                b.wait_until("the failure", lambda: b.js(
                    "return document.body.dataset.loadFailed") == "true", timeout=10)
                state("a program that cannot be loaded")
                b.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
                b.js("localStorage.clear()")
        self.assertEqual(len(seen), 16)

    def test_the_typing_field_is_described_in_a_line_and_the_log_is_reached_by_keys(self):
        b = self.browser
        b.open()
        b.start("lou")
        for i in range(1, 30):
            b.type("MY BIKE NUMBER %d IS RED." % i)
        described = b.js("const ids = document.getElementById('keys')"
                         ".getAttribute('aria-describedby') || '';"
                         "return ids.split(' ').filter(Boolean).map((id) =>"
                         " document.getElementById(id).textContent).join(' ')")
        self.assertLess(len(described), 200)
        self.assertNotIn("MY BIKE", described)
        # The log's box takes the focus and scrolls by its keys; a letter
        # still goes to the program.
        box = b.driver.find_element("id", "transcript")
        b.js("arguments[0].focus(); arguments[0].scrollTop = arguments[0].scrollHeight", box)
        before = (b.prompts(), b.js("return arguments[0].scrollTop", box))
        ActionChains(b.driver).send_keys(Keys.PAGE_UP).perform()
        b.wait_until("the box scrolled", lambda: b.js("return arguments[0].scrollTop", box)
                     < before[1], timeout=5)
        self.assertEqual(b.prompts(), before[0])
        b.js("arguments[0].focus()", box)
        ActionChains(b.driver).send_keys("I LIKE MY BIKE." + Keys.ENTER).perform()
        b.wait_until("the line taken", lambda: b.prompts() > before[0])

    def shown_rows(self, b, top, rows):
        """Rows `top`..`top + rows` of the shown picture, as (r, g, b)."""
        size = b.js("const s = document.getElementById('shown'); return [s.width, s.height]")
        data = base64.b64decode(b.js("""
            const s = document.getElementById('shown');
            const d = s.getContext('2d').getImageData(0, arguments[0], s.width, arguments[1]).data;
            let out = '';
            for (let i = 0; i < d.length; i += 4) out += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            return btoa(out);""", top, rows))
        width = size[0]
        return size, [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3])
                       for x in range(width)] for y in range(rows)]

    def test_the_picture_is_scaled_sharply_by_the_windows_rule(self):
        cases = [
            # (case, viewport, device pixels of the picture, whole factor across)
            ("a 1366 x 768 laptop", (1366, 768), (971, 728), False),
            ("twice across", (1400, 1000), (1280, 960), True),
        ]
        b = self.browser
        for case, (width, height), picture, whole in cases:
            with self.subTest(case):
                self.metrics(b, width, height)
                b.open()
                b.start("sid")
                b.type("I LIKE TEA AND TOAST AND JAM.")
                b.wait_until("the picture's size", lambda: tuple(b.js(
                    "const s = document.getElementById('shown'); return [s.width, s.height]"))
                    == picture)
                time.sleep(0.3)
                screen = b.screen()
                # The text window's rows, where strokes are 1 pixel wide.
                top = int(picture[1] * 19 * 14 / 350)
                size, shown = self.shown_rows(b, top, 60)
                across = scaled_axis(640, size[0])
                down = scaled_axis(350, size[1])
                # The browser's linear filtering weighs in sixteenths: each
                # pixel within two sixteenths of its neighbours' spread (and
                # 2 levels) of what the scaler makes.
                faults = []
                for y in range(60):
                    a, c, v = down[top + y]
                    for x, (p, q, u) in enumerate(across):
                        for ch in range(3):
                            four = (screen[a][p][ch], screen[a][q][ch], screen[c][p][ch],
                                    screen[c][q][ch])
                            want = ((1 - v) * ((1 - u) * four[0] + u * four[1]) +
                                    v * ((1 - u) * four[2] + u * four[3]))
                            allowed = 2 + (max(four) - min(four)) * 2 / 16
                            if abs(shown[y][x][ch] - want) > allowed:
                                faults.append((x, top + y, shown[y][x][ch], round(want)))
                self.assertEqual(faults[:5], [], "each pixel as the window's scaler makes it")
                if whole:
                    # Each pixel twice across, exactly: no column blended.
                    for y in range(60):
                        for x in range(0, size[0], 2):
                            self.assertEqual(shown[y][x], shown[y][x + 1])
                b.driver.get("about:blank")

    def test_a_phone_has_one_line_buttons_says_where_to_tap_and_nothing_over_text(self):
        b = self.browser
        self.metrics(b, 390, 844, 3, True)
        b.open()
        buttons = b.js("return Array.from(document.querySelectorAll('header button'),"
                       " (e) => [e.textContent, e.getBoundingClientRect().height,"
                       " e.getBoundingClientRect().right])")
        heights = {height for _, height, _ in buttons}
        self.assertEqual(len(heights), 1, "every button one line high: %r" % buttons)
        self.assertLessEqual(max(right for _, _, right in buttons), 390)
        hint = b.driver.find_element("id", "hint")
        self.assertTrue(hint.is_displayed())
        self.assertIn("Tap", hint.text)
        self.assertIn("screen", hint.text)
        b.start("fay")
        self.assertFalse(hint.is_displayed(), "gone once typing reached the program")
        b.type("I LIKE THE PARK.")
        b.type("BYE.")
        b.wait_for_prompt("Tap Q to Quit", count=b.prompts())
        b.driver.find_element("id", "keys").send_keys("q")
        b.wait_until("the end", lambda: b.js("return document.body.dataset.ended") == "0")
        time.sleep(0.3)
        for width, height, scale, mobile in ((390, 844, 3, True), (1366, 768, 1, False)):
            with self.subTest("%d x %d" % (width, height)):
                self.metrics(b, width, height, scale, mobile)
                time.sleep(0.3)
                boxes = b.js("""
                    const r = (id) => document.getElementById(id).getBoundingClientRect();
                    const s = r('screen-box'), e = r('ended');
                    return {screenTop: s.top, screenBottom: s.bottom, endedTop: e.top,
                            endedBottom: e.bottom, view: innerHeight,
                            loading: getComputedStyle(document.getElementById('loading')).display};""")
                self.assertGreaterEqual(boxes["endedTop"], boxes["screenBottom"] - 0.5,
                                        "the notice lies under the closing screen")
                self.assertGreaterEqual(boxes["screenTop"], 0, "the closing screen in view")
                self.assertLessEqual(boxes["endedBottom"], boxes["view"] + 0.5,
                                     "and the notice too")
                self.assertEqual(boxes["loading"], "none")
        # A later visit knows where to type.
        b.open()
        self.assertFalse(b.driver.find_element("id", "hint").is_displayed())

    def test_an_upload_whose_file_name_cannot_be_a_name_answers_about_the_file(self):
        b = self.browser
        b.open()
        b.driver.find_element("id", "memory-button").click()
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "notastatement.txt")
            with open(path, "wb") as f:
                f.write(statement_file([b"I LIKE TEA"]))
            said = self.upload(b, path)
            self.assertIn("notastatement.txt", said)
            self.assertIn("its file name cannot be a name", said)
            self.assertIn("type the name", said)
            self.assertNotIn("NAME TOO LONG", said)
            self.assertEqual(self.upload(b, path, "tea"), "Stored under TEA: 1 statement.")
            with open(path, "wb") as f:
                f.write(b"Dear diary, today I had tea.\n")
            self.assertEqual(self.upload(b, path), "notastatement.txt is not a Brintle "
                             "statement file, so it was not stored.")


class Loading(Served):
    """What the page says while the program loads, and when it cannot."""

    def test_the_page_says_it_is_loading_before_any_script_runs(self):
        with urllib.request.urlopen(self.base) as response:
            html = response.read().decode()
        shown = re.search(r'<div id="loading"[^>]*>\s*<p id="loading-what">([^<]*)<', html)
        self.assertIsNotNone(shown, "the loading text is in the page itself")
        self.assertIn("Loading Brintle", shown.group(1))
        b = Browser(self.base, self.downloads)
        try:
            b.open()
            self.assertFalse(b.driver.find_element("id", "loading").is_displayed())
        finally:
            b.quit()

    def test_each_way_of_failing_to_load_says_what_went_wrong_and_what_to_do(self):
        cases = [
            # (case, script before the page, URLs blocked, the address, words of the message)
            ("opened as a file", None, [], "file://%s/index.html" % SITE,
             ["file://", "python3 -m http.server", "make serve-web"]),
            ("no WebAssembly", "delete window.WebAssembly;", [], None,
             ["cannot run WebAssembly", "Firefox, Chrome"]),
            ("the program's script fails", None, ["*brintle*.js"], None,
             ["could not be loaded", "reload the page"]),
            ("its WebAssembly fails", None, ["*.wasm"], None,
             ["could not be loaded", "reload the page"]),
        ]
        for case, script, blocked, address, words in cases:
            with self.subTest(case):
                b = Browser(self.base, self.downloads, script)
                try:
                    if blocked:
                        b.driver.execute_cdp_cmd("Network.enable", {})
                        b.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": blocked})
                    b.driver.get(address or self.base + "?fast")
                    b.wait_until("the failure's message", lambda: b.js(
                        "return document.body.dataset.loadFailed") == "true", timeout=10)
                    message = b.driver.find_element("id", "loading").text
                    for word in words:
                        self.assertIn(word, message)
                    self.assertNotIn("Loading Brintle", message)
                finally:
                    b.quit()


class Modules(unittest.TestCase):
    """The page's script as the ES modules it is written in (web/page/),
    loaded by the browser itself rather than joined: the site with its
    index.html naming page/main.js as a module."""

    def setUp(self):
        self.site = tempfile.mkdtemp(prefix="brintle-modules-")
        shutil.copytree(SITE, self.site, dirs_exist_ok=True)
        shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                     "web", "page"), os.path.join(self.site, "page"))
        index = os.path.join(self.site, "index.html")
        with open(index) as f:
            html = f.read()
        html, joined = re.subn(r'<script src="page\.[0-9a-f]{12}\.js"([^>]*) defer>',
                               r'<script type="module" src="page/main.js"\1>', html)
        self.assertEqual(joined, 1, "index.html names the joined script once")
        with open(index, "w") as f:
            f.write(html)
        for compressed in (index + ".gz", index + ".br"):
            os.remove(compressed)
        self.server, self.base = serve(self.site)
        self.downloads = tempfile.mkdtemp(prefix="brintle-downloads-")
        self.browser = Browser(self.base, self.downloads)

    def tearDown(self):
        self.browser.quit()
        stop(self.server)
        shutil.rmtree(self.site, ignore_errors=True)
        shutil.rmtree(self.downloads, ignore_errors=True)

    def test_the_modules_run_the_page_as_the_joined_script_does(self):
        b = self.browser
        b.open()
        self.assertEqual(b.js("return document.querySelector('script[type=module]')"
                              ".getAttribute('src')"), "page/main.js")
        b.driver.find_element("id", "memory-button").click()
        b.driver.find_element("id", "keys").click()
        b.start("mod")
        b.type("I LIKE THE MOON.")
        b.type("BYE.")
        b.wait_for_prompt("Tap Q to Quit", count=b.prompts())
        self.assertIn("IT WAS A PLEASURE HELPING YOU, MOD.", b.log_lines())
        b.driver.find_element("id", "keys").send_keys("q")
        b.wait_until("the end page", lambda: b.js("return document.body.dataset.ended") == "0")
        self.assertEqual(records_of(b.stored("MOD")), [b"YOU LIKE THE MOON"])
        b.wait_until("MOD in the panel", lambda: b.driver.find_elements(
            "css selector", "#memory-names details[data-name='MOD']"))
        errors = [entry for entry in b.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])


class App(unittest.TestCase):
    """The page as an app: installable, kept for offline use by its service
    worker, updated only when the user reloads. Each test serves a copy of
    the site of its own, which it may change or stop serving."""

    def setUp(self):
        self.site = tempfile.mkdtemp(prefix="brintle-site-")
        shutil.copytree(SITE, self.site, dirs_exist_ok=True)
        self.server, self.base = serve(self.site)
        self.serving = True
        self.downloads = tempfile.mkdtemp(prefix="brintle-downloads-")
        self.browser = Browser(self.base, self.downloads)

    def tearDown(self):
        self.browser.quit()
        if self.serving:
            stop(self.server)
        shutil.rmtree(self.site, ignore_errors=True)
        shutil.rmtree(self.downloads, ignore_errors=True)

    def kept_for_offline(self):
        """Waits until the worker has cached this version and controls the
        page."""
        b = self.browser
        b.wait_until("the worker in control", lambda: b.js(
            "return navigator.serviceWorker.controller !== null"), timeout=20)

    def test_chromium_finds_nothing_against_installing_the_page(self):
        b = self.browser
        b.open()
        errors = b.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})
        self.assertEqual(errors["installabilityErrors"], [])
        manifest = b.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(manifest["errors"], [])
        data = json.loads(manifest["data"])
        self.assertEqual((data["id"], data["display"], data["start_url"]),
                         ("./", "standalone", "./"))
        sizes = {(icon["sizes"], icon["purpose"]) for icon in data["icons"]}
        self.assertEqual(sizes, {("192x192", "any"), ("512x512", "any"),
                                 ("512x512", "maskable")})
        for icon in data["icons"]:
            with urllib.request.urlopen(self.base + icon["src"]) as response:
                self.assertEqual(response.headers["Content-Type"], "image/png", icon["src"])

    def test_after_one_visit_a_whole_conversation_runs_with_the_server_gone(self):
        b = self.browser
        b.open()
        self.kept_for_offline()
        stop(self.server)
        self.serving = False
        for query in ("?calm", "index.html?seed=3", ""):
            with self.subTest(query):
                b.driver.get(self.base + query)
                b.wait_for_prompt("Would you like instructions", count=1)
        b.driver.get(self.base + "?fast&seed=7")
        b.wait_for_prompt("Would you like instructions", count=1)
        b.start("off")
        for i in range(1, 7):
            b.type("MY KITE NUMBER %d FLIES HIGH." % i)
        b.type("BYE.")
        self.assertIn("IT WAS A PLEASURE HELPING YOU, OFF.", b.log_lines())
        self.assertGreaterEqual(len(records_of(b.stored("OFF") or b"")), 3)

    def test_a_new_version_is_offered_and_taken_only_on_reload(self):
        b = self.browser
        b.open()
        self.kept_for_offline()
        b.start("neo")
        # A new version on the server: the worker's bytes change.
        worker = os.path.join(self.site, "sw.js")
        with open(worker) as f:
            text = f.read()
        with open(worker, "w") as f:
            f.write(re.sub(r"const VERSION = \"[0-9a-f]+\"", 'const VERSION = "next"', text))
        for compressed in (worker + ".gz", worker + ".br"):
            os.remove(compressed)
        b.js("window.beforeTheUpdate = true;"
             "navigator.serviceWorker.getRegistration().then((r) => r.update())")
        b.wait_until("the offer", lambda: b.driver.find_element("id", "update").is_displayed())
        self.assertEqual(b.driver.find_element("id", "update").text,
                         "A new version is ready: reload")
        # The conversation goes on under the old version meanwhile.
        b.type("I LIKE TO SAIL.")
        self.assertTrue(b.js("return window.beforeTheUpdate === true"))
        b.driver.find_element("id", "update-reload").click()
        b.wait_until("the reload", lambda: b.js("return window.beforeTheUpdate") is None)
        b.wait_for_prompt("Would you like instructions", count=1)
        caches = b.driver.execute_async_script("caches.keys().then(arguments[0])")
        self.assertEqual(caches, ["brintle-next"])


class Serving(Served):
    """The site as `make serve-web` sends it."""

    TYPES = {".html": "text/html", ".js": "text/javascript", ".css": "text/css",
             ".wasm": "application/wasm", ".png": "image/png",
             ".webmanifest": "application/manifest+json"}

    def fetch(self, name, encoding):
        request = urllib.request.Request(self.base + name, headers={"Accept-Encoding": encoding})
        with urllib.request.urlopen(request) as response:
            return response.headers, response.read()

    def test_each_file_comes_precompressed_with_its_own_type_and_caching(self):
        names = [n for n in os.listdir(SITE) if not n.endswith((".gz", ".br"))]
        self.assertIn("index.html", names)
        for name in names:
            with open(os.path.join(SITE, name), "rb") as f:
                plain = f.read()
            hashed = re.search(r"\.[0-9a-f]{12}\.", name) is not None
            self.assertEqual(hashed, name not in ("index.html", "sw.js", "manifest.webmanifest"),
                             name)
            compressible = not name.endswith(".png")
            for encoding, expected in (("br, gzip", "br" if compressible else None),
                                       ("gzip", "gzip" if compressible else None),
                                       ("identity", None)):
                with self.subTest(name=name, encoding=encoding):
                    headers, body = self.fetch(name, encoding)
                    self.assertEqual(headers["Content-Encoding"], expected)
                    self.assertEqual(headers["Vary"], "Accept-Encoding")
                    self.assertEqual(headers["Content-Type"],
                                     self.TYPES[os.path.splitext(name)[1]])
                    self.assertEqual(headers["Cache-Control"],
                                     "public, max-age=31536000, immutable" if hashed
                                     else "no-cache")
                    if expected == "gzip":
                        body = gzip.decompress(body)
                    elif expected == "br":
                        body = subprocess.run(["brotli", "-d", "-c"], input=body,
                                              capture_output=True, check=True).stdout
                    self.assertEqual(body, plain)
        headers, body = self.fetch("", "gzip")
        self.assertEqual(headers["Content-Type"], "text/html")
        self.assertIn(b"Loading Brintle", gzip.decompress(body))


class Persistence(Served):
    """Persistent storage: asked for when the first statement is stored, and
    the panel's word on what the browser answered."""

    COUNT_ASKS = """
        window.asks = 0;
        const persist = StorageManager.prototype.persist;
        StorageManager.prototype.persist = function () { asks += 1; return persist.call(this); };"""

    def test_the_panel_says_whether_the_browser_keeps_the_memory(self):
        cases = [
            # (case, granted over the DevTools protocol, words of the panel)
            ("as headless Chromium answers", False,
             ["may clear it", "Download keeps a copy"]),
            ("granted", True, ["has agreed to keep this memory"]),
        ]
        for case, granted, words in cases:
            with self.subTest(case):
                b = Browser(self.base, self.downloads, self.COUNT_ASKS)
                try:
                    if granted:
                        b.driver.execute_cdp_cmd("Browser.grantPermissions", {
                            "permissions": ["durableStorage"], "origin": self.base.rstrip("/")})
                    b.open()
                    b.start("per")
                    self.assertEqual(b.js("return asks"), 0, "nothing asked before a statement")
                    for i in range(1, 6):
                        b.type("MY BOAT NUMBER %d IS RED." % i)
                        if b.stored("PER"):
                            break
                    b.wait_until("the question", lambda: b.js("return asks") == 1)
                    b.driver.find_element("id", "memory-button").click()
                    kept = b.wait_until("the answer", lambda: b.driver.find_element(
                        "id", "memory-kept").text)
                    for word in words:
                        self.assertIn(word, kept)
                finally:
                    b.quit()


class Phone(Served):
    """A 390 x 844 phone in portrait, and its on-screen keyboard taking the
    lower part of the screen (as resizes-content does: the page gets 500)."""

    def metrics(self, b, width, height):
        b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 3, "mobile": True})

    def test_the_screen_fills_the_width_and_the_typed_row_stays_in_view(self):
        b = Browser(self.base, self.downloads)
        try:
            self.metrics(b, 390, 844)
            b.open()
            b.start("pho")
            for i in range(1, 25):
                b.type("MY GARDEN NUMBER %d HAS TALL GREEN TREES AND A POND." % i)
            page = b.js("""
                const box = document.getElementById('screen-box').getBoundingClientRect();
                const log = document.getElementById('transcript');
                return {screen: box.width, height: document.documentElement.scrollHeight,
                        wide: document.documentElement.scrollWidth,
                        logScrolls: log.scrollHeight > log.clientHeight};""")
            self.assertAlmostEqual(page["screen"], 390, delta=1)
            self.assertLessEqual(page["height"], 2 * 844, "at most two screens")
            self.assertLessEqual(page["wide"], 390, "nothing wider than the screen")
            self.assertTrue(page["logScrolls"], "the log scrolls in its own box")
            # The log follows its newest line once the page has drawn it,
            # which a busy machine may take a moment to do.
            b.wait_until("the log shows its newest line", lambda: b.js("""
                const log = document.getElementById('transcript');
                return log.scrollTop + log.clientHeight >= log.scrollHeight - 4;"""), timeout=5)
            # Scrolled back by the user, it stays there; scrolled to the end,
            # it follows again.
            b.js("document.getElementById('transcript').scrollTop = 0")
            time.sleep(0.2)
            b.type("I LIKE MY TREES.")
            time.sleep(0.2)
            self.assertEqual(b.js("return document.getElementById('transcript').scrollTop"), 0)
            b.js("const log = document.getElementById('transcript');"
                 "log.scrollTop = log.scrollHeight")
            time.sleep(0.2)
            b.type("I LIKE MY FLOWERS.")
            b.wait_until("the log following again", lambda: b.js("""
                const log = document.getElementById('transcript');
                return log.scrollTop + log.clientHeight >= log.scrollHeight - 4;"""), timeout=5)

            self.metrics(b, 390, 500)
            b.wait_until("the cursor's row in view", lambda: b.js("""
                const c = document.getElementById('cursor').getBoundingClientRect();
                const v = window.visualViewport;
                return c.height > 0 && c.top >= 0 && c.bottom <= v.height;"""), timeout=5)
            # Typing goes on there.
            b.type("I LIKE MY POND.")
            self.assertIn("I LIKE MY POND.", b.log_lines())
        finally:
            b.quit()


class Sound(Served):
    """The tones as the page hands them to Web Audio, noted by a wrapper
    around the audio context's oscillators."""

    NOTE_VOICES = """
        window.voices = [];
        const create = AudioContext.prototype.createOscillator;
        AudioContext.prototype.createOscillator = function () {
          const voice = create.call(this);
          const note = {hz: 0, type: '', start: null, stop: null, at: null};
          voices.push(note);
          const start = voice.start.bind(voice), stop = voice.stop.bind(voice);
          voice.start = (t) => { note.hz = voice.frequency.value; note.type = voice.type;
                                 note.start = t; note.at = this.currentTime; start(t); };
          voice.stop = (t) => { if (note.stop === null) note.stop = t; stop(t); };
          return voice;
        };"""

    NOTE_CONTEXTS = """
        window.contexts = [];
        const Context = window.AudioContext;
        window.AudioContext = function (...a) { const c = new Context(...a);
                                                contexts.push(c); return c; };"""

    def test_tones_sound_at_the_times_of_the_queue_joined_without_gaps(self):
        b = Browser(self.base, self.downloads, self.NOTE_VOICES)
        try:
            b.open("?seed=7")  # tones take their time
            self.assertEqual(b.js("return voices.length"), 0, "no sound before a key is pressed")
            b.type("n")
            b.type("2")
            b.wait_for_prompt("PLEASE ENTER YOUR NAME", count=3)
            voices = b.js("return voices")
            # Without thinking sounds, the start-up's animations click at
            # 14000 Hz for 0.1 tick each (2 units of 1/22 tick), one after
            # the other.
            self.assertGreater(len(voices), 50)
            click = 2 / 22 / 18.2
            for i, voice in enumerate(voices):
                self.assertEqual((voice["hz"], voice["type"]), (14000, "square"), i)
                self.assertAlmostEqual(voice["stop"] - voice["start"], click, delta=1e-9, msg=i)
            # Each begins where the one before it ends, never over it; only
            # one handed over after that end (a busy machine) begins later.
            for i in range(1, len(voices)):
                before, voice = voices[i - 1], voices[i]
                gap = voice["start"] - before["stop"]
                self.assertGreaterEqual(gap, -1e-9, "tone %d sounds over the one before" % i)
                if gap > 1e-9:
                    self.assertGreaterEqual(voice["at"], before["stop"],
                                            "tone %d leaves a gap though it came in time" % i)
            b.driver.find_element("id", "keys").send_keys(Keys.F8)
            self.assertTrue(b.driver.find_element("id", "muted").is_displayed())
        finally:
            b.quit()

    def test_a_suspended_audio_context_leaves_the_tones_silent_but_on_time(self):
        b = Browser(self.base, self.downloads, self.NOTE_VOICES + self.NOTE_CONTEXTS)
        try:
            b.open("?seed=7")
            b.type("n")
            # The start-up's animations begin; the context is suspended (as
            # a browser may do) while they run. A key press would resume it.
            b.type("2", wait=False)
            started = time.time()
            b.driver.execute_async_script("""
                const done = arguments[0];
                contexts[0].suspend().then(() => setTimeout(done, 50));""")
            before = b.js("return voices.length")
            b.wait_for_prompt("PLEASE ENTER YOUR NAME", count=3)
            self.assertEqual(b.js("return voices.length"), before, "silent while suspended")
            # The thirty animations still took their time: their tones, about
            # 13 of 5 ms each, keep their length on the page's clock.
            self.assertGreater(time.time() - started, 1.0)
            b.driver.execute_async_script("contexts[0].resume().then(arguments[0])")
            b.type("sam")
            b.type("I LIKE TEA.")
            self.assertGreater(b.js("return voices.length"), before, "sound again once resumed")
        finally:
            b.quit()

    def test_the_audio_rests_at_a_quiet_prompt_and_the_next_key_wakes_it(self):
        b = Browser(self.base, self.downloads, self.NOTE_VOICES + self.NOTE_CONTEXTS)
        try:
            b.open("?seed=7")
            b.type("n")
            b.type("2")
            b.wait_for_prompt("PLEASE ENTER YOUR NAME", count=3)
            b.wait_until("the audio at rest", lambda: b.js(
                "return contexts[0].state") == "suspended", timeout=10)
            b.type("sam")
            before = b.js("return voices.length")
            b.type("I LIKE TEA.")
            self.assertGreater(b.js("return voices.length"), before, "sounding again")
        finally:
            b.quit()


class Calm(Served):
    """?calm as --calm: through a celebration the background and the
    animation area keep the default colours (and without it they do not)."""

    DEFAULT_COLOURS = {(0, 0, 0), (0, 0, 0xAA), (0, 0xAA, 0), (0, 0xAA, 0xAA), (0xAA, 0, 0),
                       (0xAA, 0, 0xAA), (0xAA, 0x55, 0), (0xAA, 0xAA, 0xAA), (0x55, 0x55, 0x55),
                       (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
                       (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55),
                       (0xFF, 0xFF, 0xFF)}

    REDUCED_MOTION = {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]}

    def test_calm_is_on_by_the_users_setting_and_a_link_only_turns_it_on(self):
        cases = [
            # (query, reduced motion, the page's remembered control, calm)
            ("", False, None, False),
            ("?calm", False, None, True),
            ("?calm=1", False, None, True),
            ("?calm=0", False, None, False),
            ("?calm=yes", False, None, False),
            ("", True, None, True),
            ("?calm=0", True, None, True),
            ("", True, "0", False),
            ("?calm", True, "0", True),
            ("", False, "1", True),
        ]
        b = Browser(self.base, self.downloads)
        try:
            for query, reduced, stored, calm in cases:
                with self.subTest(query=query, reduced=reduced, stored=stored):
                    b.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                             self.REDUCED_MOTION if reduced else {"features": []})
                    b.driver.get(self.base + "?fast")
                    b.js("localStorage.clear();" + (
                        "localStorage.setItem('brintle-calm', '%s')" % stored if stored else ""))
                    b.open(query + ("&" if query else "?") + "fast")
                    self.assertEqual("--calm" in b.js("return Module.arguments"), calm)
                    self.assertEqual(b.driver.find_element("id", "calm").get_attribute(
                        "aria-pressed"), str(calm).lower())
            # The control turns calm off for the next start, and remembers.
            b.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", self.REDUCED_MOTION)
            b.js("localStorage.clear()")
            b.open("?fast")
            b.driver.find_element("id", "calm").click()
            self.assertIn("Calm is off", b.driver.find_element("id", "notice").text)
            b.open("?fast")
            self.assertNotIn("--calm", b.js("return Module.arguments"))
        finally:
            b.quit()

    def test_the_celebration_leaves_background_and_animation_alone_with_calm(self):
        # ?calm, the system's reduced motion, neither.
        for calm, query, reduced in ((True, "&calm", False), (True, "", True),
                                     (False, "", False)):
            b = Browser(self.base, self.downloads)
            try:
                if reduced:
                    b.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", self.REDUCED_MOTION)
                b.open("?seed=7" + query)
                b.start("cal")
                b.driver.find_element("id", "keys").send_keys("I LOVE CATS." + Keys.ENTER)
                seen = set()  # colours of the background and the animation
                text = set()  # colours in the text window
                end = time.time() + 30
                while "WOWZY ZOWZY!" not in b.log_lines() and time.time() < end:
                    above, below = b.js("""
                        const c = document.getElementById('screen').getContext('2d');
                        const colours = (y, h) => {
                          const d = c.getImageData(0, y, 640, h).data, s = new Set();
                          for (let i = 0; i < d.length; i += 4) s.add(d[i] * 65536 + d[i + 1] * 256 + d[i + 2]);
                          return Array.from(s);
                        };
                        return [colours(125, 1).concat(colours(251, 1)), colours(252, 98)];""")
                    seen |= {(c >> 16, (c >> 8) & 255, c & 255) for c in above}
                    text |= {(c >> 16, (c >> 8) & 255, c & 255) for c in below}
                    time.sleep(0.05)
                self.assertIn("WOWZY ZOWZY!", b.log_lines())
                if calm:
                    self.assertLessEqual(seen, self.DEFAULT_COLOURS, "calm")
                    self.assertFalse(text <= self.DEFAULT_COLOURS, "the text takes the show's colours")
                else:
                    self.assertFalse(seen <= self.DEFAULT_COLOURS, "the show recolours, not calm")
            finally:
                b.quit()


class WithoutWebLocks(Served):
    """Outside a secure context there are no Web Locks; the page is made to
    believe it runs there by removing them before its script runs."""

    def test_a_second_tab_under_a_name_in_use_is_refused(self):
        b = Browser(self.base, self.downloads, "delete Navigator.prototype.locks;")
        try:
            b.open()
            self.assertIn("no Web Locks", b.driver.find_element("id", "notice").text)
            b.start("kay")
            b.type("I LIKE THE SEA.")
            b.new_tab()
            b.start("kay", wait=False)
            b.wait_until("the end page", lambda: b.js("return document.body.dataset.ended") == "1")
            self.assertIn("Another tab is using the name KAY",
                          b.driver.find_element("id", "notice").text)
            # The first tab goes on under the name.
            b.driver.switch_to.window(b.driver.window_handles[0])
            b.type("I LIKE THE HILLS.")
            self.assertIsNone(b.js("return document.body.dataset.ended"))
        finally:
            b.quit()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    SITE, DESKTOP = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
