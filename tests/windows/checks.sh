# The wine scripts' checks, sourced by each: `check WHAT COMMAND...` counts
# COMMAND's success, or says "FAILED: WHAT"; `checks_done` prints the
# counts (a line the test runners read) and succeeds when none failed.
passed=0
failed=0
check() {
  what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}
checks_done() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}
