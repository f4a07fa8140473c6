#!/usr/bin/python3
"""The browser edition's figures, measured in headless Chromium on 127.0.0.1:
the time from navigation to the first question, the folder's size with each
file gzip'd and brotli'd, what runs while the page waits at a prompt, the
bytes a first and a repeat visit move (the service worker's fetches
counted), the first question with the server gone, and the CPU the renderer
and GPU processes spend at a prompt beside a static page (the floor) and a
page that blinks a box by a timer. With a folder for screenshots, also the
page through a whole run on a 1366 x 768 laptop and a 390 x 844 phone, and
with the memory panel open.

usage: web_figures.py SITE_FOLDER [SCREENSHOT_FOLDER]
"""
import functools
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import web_test  # noqa: E402  (the tests' browser and server)

LOADS = 20
IDLE_SECONDS = 5

# Counts what the page starts: timers, frame callbacks; installed before the
# page's own scripts run.
WATCH = """
window.__started = {timeouts: 0, intervals: 0, frames: 0};
window.__pending = new Set();
const setTimeout0 = window.setTimeout, clearTimeout0 = window.clearTimeout;
window.setTimeout = function (f, ms, ...rest) {
  __started.timeouts++;
  const id = setTimeout0.call(window, function () { __pending.delete(id); f(...rest); }, ms);
  __pending.add(id);
  return id;
};
window.clearTimeout = function (id) { __pending.delete(id); return clearTimeout0.call(window, id); };
const setInterval0 = window.setInterval;
window.setInterval = function (...a) { __started.intervals++; return setInterval0.apply(window, a); };
const frame0 = window.requestAnimationFrame;
window.requestAnimationFrame = function (f) { __started.frames++; return frame0.call(window, f); };
"""


def folder_size(site):
    print("Folder %s, each file as make web precompresses it (gzip -9n, brotli):" % site)
    totals = [0, 0, 0]
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if not os.path.isfile(path) or name.endswith((".gz", ".br")):
            continue
        sizes = [os.path.getsize(path)]
        for suffix in (".gz", ".br"):
            sizes.append(os.path.getsize(path + suffix) if os.path.exists(path + suffix)
                         else sizes[0])
        totals = [t + n for t, n in zip(totals, sizes)]
        print("  %-34s %8d bytes, %7d gzip'd, %7d brotli'd" % (name, *sizes))
    print("  total: %d bytes, %d gzip'd (%.1f KB; aim below 400 KB), %d brotli'd (%.1f KB)"
          % (totals[0], totals[1], totals[1] / 1024, totals[2], totals[2] / 1024))


class CountingHandler(web_test.Handler):
    """serve-web's handler, counting the bytes of the bodies it sends, by
    the encoding it sent them in."""
    sent = {}

    def send_file(self, path, content_type, encoding):
        self.encoding = encoding or "identity"
        return super().send_file(path, content_type, encoding)

    def copyfile(self, source, outputfile):
        data = source.read()
        CountingHandler.sent[self.encoding] = CountingHandler.sent.get(self.encoding, 0) + len(data)
        outputfile.write(data)


def serve_counting(site):
    handler = functools.partial(CountingHandler, directory=site)
    server = web_test.http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


def visits(site, downloads):
    """Bytes moved on a first visit (until the worker has cached the
    version) and on a repeat visit; then the first question with the server
    gone."""
    server, base = serve_counting(site)
    b = web_test.Browser(base, downloads)
    try:
        CountingHandler.sent = {}
        b.open("?seed=7")
        b.wait_until("the worker in control", lambda: b.js(
            "return navigator.serviceWorker.controller !== null"), timeout=30)
        time.sleep(1)
        first = dict(CountingHandler.sent)
        CountingHandler.sent = {}
        b.open("?seed=7")
        time.sleep(1)
        repeat = dict(CountingHandler.sent)
        shown = lambda sent: "%d bytes (%.1f KB: %s)" % (  # noqa: E731
            sum(sent.values()), sum(sent.values()) / 1024,
            ", ".join("%d %s" % (n, e) for e, n in sorted(sent.items())) or "nothing")
        print("Bytes moved (response bodies, the worker's own fetches counted):")
        print("  first visit %s" % shown(first))
        print("  repeat visit %s" % shown(repeat))
        web_test.stop(server)
        times = first_question_times(b)
        print("Navigation to the first question with the server gone, %d loads from the"
              " worker's cache:" % LOADS)
        print("  median %.0f ms, slowest %.0f ms, fastest %.0f ms"
              % (statistics.median(times), max(times), min(times)))
    finally:
        b.quit()


# ---- CPU at rest ---------------------------------------------------------

CPU_SECONDS = 20
CPU_ROUNDS = 3
# After the last key the page keeps its audio context running for the next
# tone for 3 s (page/sound.js, SOUND_IDLE_MS), then rests it: the wait at a prompt
# is measured from after that.
SOUND_REST_SECONDS = 5
# The floor: a page that writes the question and does nothing else; and a
# page that blinks an 8 x 2 box by a timer at the cursor's rate. Both are
# served over HTTP as the page is (Chromium draws a data: page for less).
STATIC_PAGE = "<!DOCTYPE html><body style='background:#000;color:#aaa'>" \
    "Would you like instructions (Y/N)?</body>"
TIMER_PAGE = "<!DOCTYPE html><body style='background:#000'>" \
    "<div id=c style='width:8px;height:2px;background:#aaa'></div><script>" \
    "let on=true;setInterval(()=>{on=!on;c.style.visibility=on?'visible':'hidden'},133.33)" \
    "</script></body>"


def processes_under(root):
    """PID -> command line of every process descended from `root`."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    found, todo = {}, [root]
    while todo:
        pid = todo.pop()
        for child, parent in parents.items():
            if parent == pid and child not in found:
                try:
                    with open("/proc/%d/cmdline" % child, "rb") as f:
                        found[child] = f.read().replace(b"\0", b" ").decode(errors="replace")
                except OSError:
                    continue
                todo.append(child)
    return found


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_at_rest(base, downloads):
    """Share of one core the renderer and the GPU process spend over
    CPU_SECONDS on each page, one browser each, one page after the other,
    CPU_ROUNDS times over, so that a change in the machine's load falls on
    all three alike."""
    def measure(open_page, settle):
        b = web_test.Browser(base, downloads)
        try:
            open_page(b)
            time.sleep(settle)
            chromedriver = b.driver.service.process.pid
            kinds = {}
            for pid, command in processes_under(chromedriver).items():
                for kind in ("renderer", "gpu-process"):
                    if "--type=%s" % kind in command:
                        kinds.setdefault(kind, []).append(pid)
            before = {k: sum(cpu_seconds(p) for p in pids) for k, pids in kinds.items()}
            time.sleep(CPU_SECONDS)
            after = {k: sum(cpu_seconds(p) for p in pids) for k, pids in kinds.items()}
            shares = {k: 100 * (after[k] - before[k]) / CPU_SECONDS for k in kinds}
            return shares.get("renderer", 0), shares.get("gpu-process", 0)
        finally:
            b.quit()

    def brintle(b):
        b.open("?seed=7")
        b.start("idle")

    pages = tempfile.mkdtemp(prefix="brintle-rest-")
    for name, text in (("static.html", STATIC_PAGE), ("timer.html", TIMER_PAGE)):
        with open(os.path.join(pages, name), "w") as f:
            f.write(text)
    server, other = web_test.serve(pages)

    print("CPU at rest over %d s, %% of one core (headless Chromium, software compositing),"
          " %d rounds of the three pages in turn; Brintle measured from %d s after its last key:"
          % (CPU_SECONDS, CPU_ROUNDS, SOUND_REST_SECONDS))
    kinds = (("static page (the floor)", lambda b: b.driver.get(other + "static.html"), 2),
             ("8 x 2 box blinked by a timer", lambda b: b.driver.get(other + "timer.html"), 2),
             ("Brintle at a prompt", brintle, SOUND_REST_SECONDS))
    together = {label: [] for label, _, _ in kinds}
    try:
        for round_number in range(1, CPU_ROUNDS + 1):
            for label, open_page, settle in kinds:
                renderer, gpu = measure(open_page, settle)
                together[label].append(renderer + gpu)
                print("  round %d %-30s renderer %5.2f %%, GPU process %5.2f %%, together %5.2f %%"
                      % (round_number, label, renderer, gpu, renderer + gpu))
    finally:
        web_test.stop(server)
        shutil.rmtree(pages, ignore_errors=True)
    for label, _, _ in kinds:
        print("  median %-31s together %5.2f %%" % (label, statistics.median(together[label])))
    timer, page = together[kinds[1][0]], together[kinds[2][0]]
    print("  Brintle at or under the timer page in %d of %d rounds (aim: no more than it)"
          % (sum(p <= t for p, t in zip(page, timer)), CPU_ROUNDS))


def first_question_times(browser):
    """Milliseconds from navigation to the first question, LOADS times."""
    times = []
    for i in range(LOADS):
        browser.driver.get(browser.base + "?seed=7")
        browser.wait_for_prompt("Would you like instructions", count=1)
        times.append(browser.js(
            "return performance.getEntriesByName('brintle-first-question')[0].startTime"))
    return times


def first_question(browser):
    times = first_question_times(browser)
    print("Navigation to the first question, %d loads on 127.0.0.1 (the first one with an"
          " empty cache):" % LOADS)
    print("  first load %.0f ms; median %.0f ms, slowest %.0f ms, fastest %.0f ms"
          " (aim below 300 ms)" % (times[0], statistics.median(times), max(times), min(times)))


def idle_at_prompt(browser):
    browser.driver.get(browser.base + "?seed=7")
    browser.start("idle")
    time.sleep(0.5)
    browser.driver.execute_cdp_cmd("Performance.enable", {})

    def busy():
        metrics = browser.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
        return {m["name"]: m["value"] for m in metrics}

    before = browser.js("return Object.assign({}, __started)")
    metrics_before = busy()
    time.sleep(IDLE_SECONDS)
    after = browser.js("return Object.assign({}, __started)")
    metrics_after = busy()
    pending = browser.js("return __pending.size")
    animations = browser.js("return document.getAnimations().map(a => a.animationName"
                            " + ' on #' + a.effect.target.id + ' (' + a.playState + ')')")
    print("Waiting at the conversation's prompt for %d s:" % IDLE_SECONDS)
    for kind in ("timeouts", "intervals", "frames"):
        print("  %-9s started: %d" % (kind, after[kind] - before[kind]))
    print("  timers pending: %d" % pending)
    print("  animations: %s" % (", ".join(animations) or "none"))
    task = metrics_after.get("TaskDuration", 0) - metrics_before.get("TaskDuration", 0)
    script = metrics_after.get("ScriptDuration", 0) - metrics_before.get("ScriptDuration", 0)
    print("  main thread busy %.1f ms, of it script %.1f ms" % (task * 1000, script * 1000))
    # The blink goes on for as long as the program waits, in the compositor;
    # the page's own timers and frames stay as still as before.
    time.sleep(max(0.0, 11 - IDLE_SECONDS))
    later = browser.js("return document.getAnimations().filter(a => a.playState === 'running')"
                       ".map(a => a.animationName + ' on #' + a.effect.target.id).join(', ')")
    final = browser.js("return Object.assign({}, __started)")
    print("  animations still running 11 s after the prompt: %s" % (later or "none"))
    for kind in ("timeouts", "intervals", "frames"):
        print("  %-9s started from the prompt to 11 s: %d" % (kind, final[kind] - before[kind]))


def screenshots(base, downloads, folder):
    os.makedirs(folder, exist_ok=True)
    # A 1366 x 768 laptop, and a 390 x 844 phone (three device pixels to a
    # CSS pixel, as a phone's browser lays it out).
    for label, (width, height, scale, mobile) in (("laptop", (1366, 768, 1, False)),
                                                  ("phone", (390, 844, 3, True))):
        b = web_test.Browser(base, downloads)
        try:
            b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})
            b.open("?seed=7")
            shot = lambda name: b.driver.save_screenshot(  # noqa: E731
                os.path.join(folder, "%s-%s.png" % (label, name)))
            shot("1-first-question")
            b.type("n")
            shot("2-sound-menu")
            b.driver.find_element("id", "keys").send_keys("1" + web_test.Keys.ENTER)
            time.sleep(1.5)
            shot("3-start-up")
            b.wait_for_prompt("PLEASE ENTER YOUR NAME", count=3)
            b.type("sam")
            for line in ("I AM WORRIED ABOUT MY JOB.", "MY BOSS NEVER LISTENS TO ME.",
                         "DO YOU THINK I SHOULD LEAVE?"):
                b.type(line)
            shot("4-conversation")
            b.driver.find_element("id", "full-screen").click()
            b.wait_until("full screen", lambda: b.js("return document.fullscreenElement !== null"))
            time.sleep(0.3)
            shot("4b-full-screen")
            b.driver.find_element("id", "full-screen").click()
            b.wait_until("a window again", lambda: b.js("return document.fullscreenElement === null"))
            b.driver.find_element("id", "memory-button").click()
            b.wait_until("the panel", lambda: b.driver.find_elements(
                "css selector", "#memory-names details"))
            b.driver.find_element("css selector", "#memory-names summary").click()
            shot("5-memory-panel")
            b.driver.find_element("id", "memory-button").click()
            b.type("BYE.")
            b.wait_for_prompt("Tap Q to Quit", count=b.prompts())
            shot("6-closing-screen")
            b.driver.find_element("id", "keys").send_keys("q")
            b.wait_until("the end", lambda: b.js("return document.body.dataset.ended"))
            shot("7-ended")
        finally:
            b.quit()
    print("Screenshots in %s" % folder)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    site = os.path.abspath(sys.argv[1])
    web_test.SITE = site
    web_test.Served.setUpClass()
    base = web_test.Served.base
    downloads = tempfile.mkdtemp(prefix="brintle-figures-")
    try:
        folder_size(site)
        browser = web_test.Browser(base, downloads, WATCH)
        try:
            first_question(browser)
            idle_at_prompt(browser)
        finally:
            browser.quit()
        visits(site, downloads)
        cpu_at_rest(base, downloads)
        if len(sys.argv) == 3:
            screenshots(base, downloads, os.path.abspath(sys.argv[2]))
    finally:
        web_test.Served.tearDownClass()


if __name__ == "__main__":
    main()
