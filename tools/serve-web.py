#!/usr/bin/env python3
"""Serves the browser edition's folder on 127.0.0.1 and prints its address.

usage: serve-web.py FOLDER [PORT]   (PORT 0 or none: any free port)

As a static host should: each file with its own type; the precompressed
FILE.br or FILE.gz that make web writes beside it when the browser takes
that encoding (Content-Encoding, Vary: Accept-Encoding); files named by
their content (NAME.HASH.EXT) kept by caches for a year, and the rest
(the page, the manifest, the service worker) checked every time.
"""
import functools
import http.server
import os
import re
import sys

HASHED = re.compile(r"\.[0-9a-f]{12}\.[a-z0-9]+$")
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


class Handler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile a .wasm file while it downloads only when it comes
    # with its own type.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to the folder
            path = os.path.join(path, "index.html")
        taken = self.headers.get("Accept-Encoding", "")
        accepted = {part.split(";")[0].strip() for part in taken.split(",")}
        for encoding, suffix in ENCODINGS:
            if encoding in accepted and os.path.isfile(path + suffix):
                return self.send_file(path + suffix, self.guess_type(path), encoding)
        if os.path.isfile(path):
            return self.send_file(path, self.guess_type(path), None)
        return super().send_head()

    def send_file(self, path, content_type, encoding):
        try:
            f = open(path, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return None
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        name = os.path.basename(path[:-3] if encoding else path)
        self.send_header("Cache-Control", "public, max-age=31536000, immutable"
                         if HASHED.search(name) else "no-cache")
        self.end_headers()
        return f

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 0
    handler = functools.partial(Handler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"Brintle is at http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops)",
              flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
