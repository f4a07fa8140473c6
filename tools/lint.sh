#!/bin/sh
# The house's format and lint checks, as CI runs them (the `format` and
# `tidy` tests of `make test`):
#
#   tools/lint.sh format [--fix]   every C++ file of the repository against
#                                  .clang-format (clang-format 14); --fix
#                                  formats them in place
#   tools/lint.sh tidy BUILD_DIR   clang-tidy 14 with .clang-tidy over the
#                                  desktop build's sources in src/, from
#                                  BUILD_DIR/compile_commands.json
#
# Each prints what it finds, file and line, and fails when it finds anything.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 1

# The C++ files of the repository (vendored ones aside), one a line.
cxx_files() {
  if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- '*.cpp' '*.h' ':!third_party/*'
  else
    find src tests bench fuzz web tools -name '*.cpp' -o -name '*.h'
  fi
}

tool() {
  for name in "$1-14" "$1"; do
    command -v "$name" >/dev/null 2>&1 && { echo "$name"; return 0; }
  done
  echo "lint.sh: $1 is not installed (tools/install-deps.sh test installs it)" >&2
  return 1
}

case "${1:-}" in
  format)
    format=$(tool clang-format) || exit 1
    if [ "${2:-}" = --fix ]; then
      cxx_files | tr '\n' '\0' | xargs -0 "$format" -i
      exit $?
    fi
    cxx_files | tr '\n' '\0' | xargs -0 "$format" --dry-run --Werror
    ;;
  tidy)
    build=${2:?usage: lint.sh tidy BUILD_DIR}
    tidy=$(tool clang-tidy) || exit 1
    [ -f "$build/compile_commands.json" ] ||
      { echo "lint.sh: no $build/compile_commands.json" >&2; exit 1; }
    # The desktop build's own sources: the Windows and browser files are
    # built by their own compilers, whose headers this one does not have.
    files=$(python3 - "$build/compile_commands.json" "$top/src/" <<'PY'
import json, sys
commands, src = sys.argv[1], sys.argv[2]
seen = sorted({c["file"] for c in json.load(open(commands)) if c["file"].startswith(src)})
print("\n".join(seen))
PY
    ) || exit 1
    [ -n "$files" ] || { echo "lint.sh: no source of src/ in $build" >&2; exit 1; }
    jobs=$(nproc 2>/dev/null || echo 2)
    out=$(mktemp)
    printf '%s\n' "$files" | tr '\n' '\0' |
      xargs -0 -n 4 -P "$jobs" "$tidy" -p "$build" --quiet >"$out" 2>&1
    status=$?
    grep -E 'warning:|error:' "$out" | sort -u
    [ "$status" -eq 0 ] || { grep -q . "$out" && tail -n 20 "$out"; }
    rm -f "$out"
    exit "$status"
    ;;
  *)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
