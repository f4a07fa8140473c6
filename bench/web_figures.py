#!/usr/bin/python3
"""The browser edition's figures, measured in headless Chromium on 127.0.0.1:
the time from navigation to the first question, the folder's size with each
file gzip'd, and what runs while the page waits at a prompt. With a folder
for screenshots, also the page through a whole run in a large and a small
window, and with the memory panel open.

usage: web_figures.py SITE_FOLDER [SCREENSHOT_FOLDER]
"""
import gzip
import os
import statistics
import sys
import tempfile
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
    print("Folder %s, each file gzip'd (level 9):" % site)
    total = 0
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total += packed
        print("  %-14s %8d bytes, %7d gzip'd" % (name, len(data), packed))
    print("  total gzip'd: %d bytes (%.1f KB; aim below 400 KB)" % (total, total / 1024))


def first_question(browser):
    times = []
    for i in range(LOADS):
        browser.driver.get(browser.base + "?seed=7")
        browser.wait_for_prompt("Would you like instructions", count=1)
        times.append(browser.js(
            "return performance.getEntriesByName('brintle-first-question')[0].startTime"))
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
    for label, size in (("large", (1600, 1000)), ("small", (420, 820))):
        b = web_test.Browser(base, downloads)
        try:
            b.driver.set_window_size(*size)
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
        if len(sys.argv) == 3:
            screenshots(base, downloads, os.path.abspath(sys.argv[2]))
    finally:
        web_test.Served.tearDownClass()


if __name__ == "__main__":
    main()
