#!/usr/bin/env python3
"""Every screen of a whole run in tmux at 80 x 24, against the same run at 80 x 25.

The program runs twice with one seed and the same keys, through the start
questions, the three instruction pages, the conversation and the closing
screen; each screen is captured once the program waits for a key. At 80 x 24
every row that holds text at 80 x 25 holds the same text: on the same row, or
one row up on the conversation screen (whose seven rows are the terminal's
last, the animation above them drawn in 17 rows), and no other row holds any;
the cursor is where the text is. Never the request to grow.

    rows_in_tmux.py PROGRAM
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM = os.path.realpath(sys.argv[1])
# The block elements the thinking lines are drawn with: not text.
BLOCKS = {chr(c) for c in range(0x2580, 0x25A0)}

# The keys that take the run from each screen to the next, each after the
# screen showed `marker`.
STEPS = [
    ("instructions (Y/N)?", ["y", "Enter"]),
    ("Press enter to continue", ["Enter"]),
    ("Press enter to continue", ["Enter"]),
    ("Press enter to start", ["Enter"]),
    ("Thinking sounds:", ["2", "Enter"]),
    ("YOUR NAME", ["zed", "Enter"]),
    ("?", ["I AM WORRIED ABOUT MY JOB.", "Enter"]),
    ("?", ["MY DOG IS BROWN.", "Enter"]),
    ("?", ["WHY IS THE SKY BLUE?", "Enter"]),
    ("?", ["I LIKE TEA A LOT.", "Enter"]),
    ("?", ["BYE.", "Enter"]),
    ("Tap Q to Quit", ["q"]),
]


def tmux(socket, *args):
    return subprocess.run(["tmux", "-L", socket, *args], check=True, capture_output=True,
                          text=True).stdout


def capture(socket):
    """The pane's rows (trailing blanks removed) and the cursor (column, row from 0), if shown."""
    rows = tmux(socket, "capture-pane", "-p", "-t", "0").split("\n")
    cursor = tmux(socket, "display", "-p", "-t", "0",
                  "#{cursor_flag} #{cursor_x} #{cursor_y}").split()
    # A hidden cursor stands nowhere that matters.
    return rows, (int(cursor[1]), int(cursor[2])) if cursor[0] == "1" else None


def settled(socket, marker, before):
    """The screen once it shows `marker`, differs from `before` and has stayed the same a while."""
    last = None
    for _ in range(600):
        now = capture(socket)
        if "Please make" in "\n".join(now[0]):
            raise SystemExit("FAIL: the program asks for a larger terminal:\n" + "\n".join(now[0]))
        if now == last and marker in "\n".join(now[0]) and now != before:
            return now
        last = now
        time.sleep(0.15)
    raise SystemExit(f"FAIL: the screen never settled on {marker!r}:\n" + "\n".join(now[0]))


def run(rows, folder):
    """Every screen of the run in a pane of 80 x rows, started in a new `folder`."""
    socket = f"brintle-rows-{os.getpid()}-{rows}"
    os.mkdir(folder)
    try:
        env = dict(os.environ, TERM=os.environ.get("TERM") or "xterm")
        subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                        "-y", str(rows), "-c", folder,
                        f"'{PROGRAM}' --terminal --fast --seed 7; sleep 30"], check=True, env=env)
        screens = []
        before = None
        for marker, keys in STEPS:
            before = settled(socket, marker, before)
            screens.append(before)
            for key in keys:
                # Text as text (-l), named keys by name.
                if key == "Enter":
                    tmux(socket, "send-keys", "-t", "0", "Enter")
                else:
                    tmux(socket, "send-keys", "-t", "0", "-l", key)
        return screens
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)


def text(row):
    return "".join(" " if c in BLOCKS else c for c in row).rstrip()


def main():
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        return 77
    # Both runs in the same place, which the closing screen names.
    base = tempfile.mkdtemp()
    try:
        full = run(25, os.path.join(base, "run"))
        short = run(24, os.path.join(base, "run"))
    finally:
        shutil.rmtree(base, ignore_errors=True)
    failures = []
    for index, ((rows25, cursor25), (rows24, cursor24)) in enumerate(zip(full, short)):
        label = f"screen {index + 1} ({STEPS[index][0]!r})"
        rows25 = (rows25 + [""] * 25)[:25]
        rows24 = (rows24 + [""] * 24)[:24]
        if any("Please make" in r for r in rows24):
            failures.append(f"{label}: the request to grow at 80 x 24")
            continue
        # The conversation screen: nothing but lines above its text window.
        shift = 1 if not any(text(r) for r in rows25[:18]) else 0
        for r, row in enumerate(rows25):
            if text(row) and (r - shift < 0 or text(rows24[r - shift]) != text(row)):
                failures.append(f"{label}: row {r + 1} {text(row)!r} is not on row {r + 1 - shift}")
        if sum(1 for r in rows24 if text(r)) != sum(1 for r in rows25 if text(r)):
            failures.append(f"{label}: another row holds text at 80 x 24")
        if cursor24 != (cursor25 and (cursor25[0], cursor25[1] - shift)):
            failures.append(f"{label}: the cursor at {cursor24}, not {cursor25} less {shift} row")
        if failures and failures[-1].startswith(label):
            failures.append("at 80 x 25:\n" + "\n".join(rows25) + "\nat 80 x 24:\n" +
                            "\n".join(rows24))
    conversation = sum(1 for rows, _ in full if not any(text(r) for r in rows[:18]))
    if conversation < 5:
        failures.append(f"only {conversation} conversation screens: the run went another way")
    if failures:
        print("FAIL:\n" + "\n".join(failures))
        return 1
    print(f"PASS: {len(full)} screens, {conversation} of them the conversation's, "
          "show every text row at 80 x 24")
    return 0


if __name__ == "__main__":
    sys.exit(main())
