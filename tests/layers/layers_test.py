#!/usr/bin/env python3
"""The platform rule, checked over src/ and the browser's entry (web/).

Outside src/platform/ and src/devices/, an #include <...> names a header of
the C++ standard library (or one vendored under third_party/; in web/, the
browser host's own <emscripten/...>), and no file asks which system it is on
(_WIN32). src/platform/ includes nothing of the program: its own
"platform/..." headers alone. Every other include fails with its file and
line. The tests, benchmarks and fuzz targets drive the system themselves
(processes, terminals, mounts) and are no layer of the program.

usage: layers_test.py SOURCE_ROOT
"""
import pathlib
import re
import sys

# The C++20 standard library's headers, the C library's among them in their
# C++ names (<cstdio>, not <stdio.h>).
STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
exception execution filesystem format forward_list fstream functional future initializer_list
iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf
string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split())

SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ASKS_THE_SYSTEM = re.compile(r'\b_WIN32\b')


def sources(root):
    for path in sorted((root / "src").rglob("*")):
        yield path, path.relative_to(root / "src").parts[0]
    for path in sorted((root / "web").glob("*")):
        yield path, "web"


def problems(root):
    for path, part in sources(root):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        shown = path.relative_to(root)
        in_platform = part == "platform"
        above = part not in ("platform", "devices")
        host = "emscripten/" if part == "web" else None
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            where = f"{shown}:{number}"
            if above:
                system = SYSTEM_INCLUDE.match(line)
                if system:
                    header = system.group(1)
                    vendored = header.startswith("third_party/")
                    if header not in STANDARD and not vendored and not (
                            host and header.startswith(host)):
                        yield f"{where}: <{header}> is no C++ standard header (system headers " \
                              "belong in src/platform/)"
                if ASKS_THE_SYSTEM.search(line):
                    yield f"{where}: _WIN32 is asked outside src/platform/ and src/devices/"
            if in_platform:
                local = LOCAL_INCLUDE.match(line)
                if local and not local.group(1).startswith("platform/"):
                    yield f"{where}: \"{local.group(1)}\" is the program's; src/platform/ " \
                          "includes nothing of it"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = pathlib.Path(sys.argv[1]).resolve()
    if not (root / "src").is_dir():
        sys.exit(f"{root}: no src/ folder")
    found = list(problems(root))
    for problem in found:
        print(problem)
    if found:
        sys.exit(1)
    print("the platform rule holds")


if __name__ == "__main__":
    main()
