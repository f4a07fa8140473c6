#!/bin/sh
# Runs every libFuzzer target for a bounded time and prints its executions.
#
#   fuzz/run.sh BUILD_DIR SECONDS TARGET...
#
# With FUZZ_RUNS set, each target runs that many executions instead (the
# long run: `make fuzz FUZZ_RUNS=10000000`), with no time limit.
#
# Each target starts from its saved inputs in fuzz/corpus/TARGET and keeps
# what it finds in BUILD_DIR/corpus/TARGET, so that the saved inputs change
# only when someone copies a new one in on purpose. A crash leaves its input
# in BUILD_DIR/artifacts; the script then ends with status 1.
set -u
seconds=$2
# Absolute paths: the targets change their current directory.
mkdir -p "$1/artifacts"
build=$(cd "$1" && pwd)
shift 2
here=$(cd "$(dirname "$0")" && pwd)
# The targets write their files in a temporary directory: on a memory file
# system a run of appends costs no disk flushes.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
  export TMPDIR
fi
# The address sanitizer keeps freed memory from reuse for a while, to catch
# a use after free: 64 MB is the frees of hundreds of inputs, and spares the
# page faults of cycling through the default 256 MB. Options of your own
# in ASAN_OPTIONS are kept.
ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
summary=""
failed=0
for target in "$@"; do
  case $target in
    # Two control bytes and two lines of up to 256 keys, one past the
    # longest line the console takes.
    engine) max_len=520 ;;
    values) max_len=300 ;;
    store) max_len=4200 ;;
    # Room for more than 20 refused lines, and for a line past the longest
    # one the import reader looks at.
    import) max_len=8192 ;;
    # Past the longest reply and a paste that fills the key buffer.
    terminal_input) max_len=20000 ;;
    *) max_len=1024 ;;
  esac
  mkdir -p "$build/corpus/$target"
  log="$build/artifacts/$target.log"
  if [ -n "${FUZZ_RUNS:-}" ]; then
    limit="-runs=$FUZZ_RUNS"
    echo "== $target: $FUZZ_RUNS executions"
  else
    limit="-max_total_time=$seconds"
    echo "== $target: $seconds s"
  fi
  "$build/fuzz/${target}_fuzz" "$limit" -max_len="$max_len" \
    -len_control=0 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "$here/corpus/$target" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "   FAILED (status $status), log: $log"
    grep -E 'invariant broken|ERROR|SUMMARY|Test unit written' "$log" | head -n 8 | sed 's/^/   /'
    result="CRASH"
  else
    result="ok"
  fi
  line=$(printf '%-10s %-6s %12s executions %8s/s  %s' "$target" "$result" "${runs:-?}" \
    "${speed:-?}" "${cov:-}")
  echo "   $line"
  summary="$summary$line
"
done
echo "== summary"
printf '%s' "$summary"
exit $failed
