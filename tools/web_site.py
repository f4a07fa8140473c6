#!/usr/bin/env python3
"""Makes the browser edition's static folder from the program and the page.

usage: web_site.py [--list LIST] PROGRAM_DIR PAGE_DIR ICON_DIR OUTPUT_DIR [ACORN_OPTIMIZER]

PROGRAM_DIR holds emscripten's brintle.js and brintle.wasm, PAGE_DIR the
page (index.html, style.css, sw.js, and the script's ES modules in page/,
page/main.js first), ICON_DIR the app icons that tools/make_icon.py draws.
The modules are joined into the one script page.js (tools/join_modules.js,
which refuses what would run differently joined). With ACORN_OPTIMIZER
(emscripten's tools/acorn-optimizer.js), that script goes in without its
comments and spaces (tools/minify_script.js, which checks that it is the
same program). The style sheet goes in without its comments and the
spaces that separate nothing. Into OUTPUT_DIR go:

  NAME.HASH.EXT         each of the program, the page's script and style and
                        the icons, named by the first 12 hex digits of its
                        SHA-256, so that a server or a CDN may keep it for
                        ever: a new version is a new name
  index.html            the page, naming those files
  manifest.webmanifest  the web app manifest (a fixed name, as installed
                        apps keep it)
  sw.js                 the service worker (a fixed name, as browsers keep
                        it), holding the version and the list of files to
                        cache for offline use: all but the icons that only
                        installing the app asks for
  FILE.gz, FILE.br      beside every file but the PNGs (already compressed):
                        gzip -9n (no name, no time stamp) and brotli at its
                        best, for servers that send precompressed files

With --list, LIST (a file outside OUTPUT_DIR, in the build's own folder)
keeps the names of the files written into OUTPUT_DIR; a file that an
earlier run wrote there and that this run no longer writes is removed, by
its name in that list. No other file is ever removed: not one of a folder
that held other files before, whatever its name (a backup.tar.gz is no
file of ours), and none at all without --list, or when the list was made
for another folder.
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

# What the page says of itself: the screen's black, as the page's own
# background.
MANIFEST = {
    "id": "./",
    "name": "Brintle",
    "short_name": "Brintle",
    "description": "A thought organizer: tell it about a problem, and it turns your own "
                   "words back to you and remembers them under your name.",
    "start_url": "./",
    "scope": "./",
    "display": "standalone",
    "background_color": "#000000",
    "theme_color": "#000000",
}
# (icon file, its size, its purpose)
ICONS = [("brintle-192.png", "192x192", "any"), ("brintle-512.png", "512x512", "any"),
         ("brintle-maskable-512.png", "512x512", "maskable")]
# The page names the small icon; the large ones are fetched when the app is
# installed, and a first visit need not move them.
INSTALL_ONLY = ("brintle-512.png", "brintle-maskable-512.png")
COMPRESSED = (".html", ".js", ".css", ".wasm", ".webmanifest")


def hashed_name(name, data):
    stem, ext = os.path.splitext(name)
    return f"{stem}.{hashlib.sha256(data).hexdigest()[:12]}{ext}"


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read()


def replaced(text, names, what):
    """`text` with each quoted plain name of `names` as its hashed name."""
    for plain, hashed in names.items():
        quoted = f'"{plain}"'
        if quoted in text:
            text = text.replace(quoted, f'"{hashed}"')
        elif plain.endswith((".js", ".css", ".wasm")):
            raise SystemExit(f"web_site.py: {what} does not name {plain}")
    return text


def compress(path):
    with open(path + ".gz", "wb") as out:
        subprocess.run(["gzip", "-9n", "-c", path], stdout=out, check=True)
    subprocess.run(["brotli", "-f", "-q", "11", "-o", path + ".br", path], check=True)


TOOLS = os.path.dirname(os.path.abspath(__file__))


def minified(optimizer, script, what):
    """`script` (bytes) as tools/minify_script.js prints it."""
    with tempfile.TemporaryDirectory(prefix="brintle-site-") as directory:
        path = os.path.join(directory, what)
        with open(path, "wb") as f:
            f.write(script)
        run = subprocess.run(["node", os.path.join(TOOLS, "minify_script.js"), optimizer, path],
                             stdout=subprocess.PIPE)
    if run.returncode != 0:
        raise SystemExit(f"web_site.py: {what} was not minified (above, why)")
    return run.stdout


def written_before(listing, output):
    """The names that the run which made `listing` wrote into `output`:
    none when there is no list, when it is not one, or when it was made for
    another folder; never a name that leads out of the folder."""
    try:
        with open(listing, encoding="utf-8") as f:
            made = json.load(f)
    except FileNotFoundError:
        return []
    except (OSError, ValueError) as error:
        print(f"web_site.py: {listing} is no list of ours ({error}); nothing is removed",
              file=sys.stderr)
        return []
    if not isinstance(made, dict) or made.get("folder") != os.path.realpath(output):
        return []
    names = made.get("files")
    if not isinstance(names, list):
        return []
    return [n for n in names if isinstance(n, str) and n not in ("", ".", "..")
            and os.path.basename(n) == n]


def write_list(listing, output, names):
    """Records `names` as the files written into `output`, replacing the
    list whole or not at all."""
    temporary = listing + ".new"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump({"folder": os.path.realpath(output), "files": sorted(names)}, f, indent=1)
        f.write("\n")
    os.replace(temporary, listing)


def stylesheet(text):
    """The style sheet `text` without its comments and the spaces that
    separate nothing: a space next to { } ; , or after a colon. No string
    and no url() of the sheet may hold one of those, nor a comment mark."""
    bare = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    strings = re.findall(r"\"[^\"]*\"|'[^']*'|url\([^)]*\)", bare)
    if "/*" in bare or "*/" in bare or any(re.search(r"[\s{};,:]", s) for s in strings):
        raise SystemExit("web_site.py: style.css holds a string, a url() or a comment mark "
                         "that its minifier does not take")
    small = re.sub(r"\s+", " ", bare)
    small = re.sub(r"\s*([{};,])\s*", r"\1", small)
    return re.sub(r":\s+", ":", small).strip() + "\n"


def page_script(page, optimizer):
    """The page's modules joined into one script, minified with `optimizer`."""
    entry = os.path.join(page, "page", "main.js")
    # The joiner reads the modules with Debian's acorn, which node finds
    # only through NODE_PATH.
    paths = [p for p in os.environ.get("NODE_PATH", "").split(os.pathsep) if p]
    env = dict(os.environ, NODE_PATH=os.pathsep.join(paths + ["/usr/share/nodejs"]))
    run = subprocess.run(["node", os.path.join(TOOLS, "join_modules.js"), entry],
                         stdout=subprocess.PIPE, env=env)
    if run.returncode != 0:
        raise SystemExit(f"web_site.py: the modules of {entry} were not joined (above, why)")
    return minified(optimizer, run.stdout, "page.js") if optimizer else run.stdout


def main():
    arguments = sys.argv[1:]
    listing = None
    if arguments[:1] == ["--list"] and len(arguments) > 1:
        listing = os.path.abspath(arguments[1])
        arguments = arguments[2:]
    if len(arguments) not in (4, 5):
        sys.exit(__doc__.strip())
    program, page, icons, output = arguments[:4]
    optimizer = arguments[4] if len(arguments) == 5 else None
    if listing and os.path.realpath(os.path.dirname(listing)) == os.path.realpath(output):
        sys.exit("web_site.py: the list of written files belongs outside the folder it lists")
    os.makedirs(output, exist_ok=True)

    files = {}  # name in the folder -> bytes
    names = {}  # plain name -> hashed name
    sources = [(program, "brintle.js"), (program, "brintle.wasm"), (page, "page.js"),
               (page, "style.css")] + [(icons, icon) for icon, _, _ in ICONS]
    for directory, name in sources:
        if name == "page.js":
            data = page_script(page, optimizer)
        elif name == "style.css":
            data = stylesheet(read(directory, name).decode()).encode()
        else:
            data = read(directory, name)
        names[name] = hashed_name(name, data)
        files[names[name]] = data

    manifest = dict(MANIFEST, icons=[{"src": names[icon], "sizes": sizes, "type": "image/png",
                                      "purpose": purpose} for icon, sizes, purpose in ICONS])
    files["manifest.webmanifest"] = (json.dumps(manifest, indent=2) + "\n").encode()
    html = replaced(read(page, "index.html").decode(), names, "index.html")
    files["index.html"] = html.encode()

    # The worker's version changes with any file it caches, so that the
    # browser, which compares the worker's bytes, sees every new version.
    shell = ["./", "manifest.webmanifest"] + sorted(
        hashed for plain, hashed in names.items() if plain not in INSTALL_ONLY)
    version = hashlib.sha256(b"".join(files[n] for n in sorted(files))).hexdigest()[:12]
    worker = read(page, "sw.js").decode()
    for mark, value in (("'@VERSION@'", json.dumps(version)), ("['@FILES@']", json.dumps(shell))):
        if mark not in worker:
            raise SystemExit(f"web_site.py: sw.js has no {mark}")
        worker = worker.replace(mark, value)
    files["sw.js"] = worker.encode()

    for name, data in files.items():
        path = os.path.join(output, name)
        try:
            with open(path, "rb") as f:
                same = f.read() == data
        except FileNotFoundError:
            same = False
        if not same:
            with open(path, "wb") as f:
                f.write(data)
        if name.endswith(COMPRESSED) and (not same or not os.path.exists(path + ".br")):
            compress(path)

    if not listing:
        return
    written = set(files) | {n + ext for n in files if n.endswith(COMPRESSED)
                            for ext in (".gz", ".br")}
    for name in written_before(listing, output):
        path = os.path.join(output, name)
        # A regular file of an earlier run alone: what stands under that
        # name now (a folder, a link) is no longer what that run wrote.
        if name not in written and os.path.isfile(path) and not os.path.islink(path):
            os.remove(path)
    write_list(listing, output, written)


if __name__ == "__main__":
    main()
