#!/usr/bin/env bash
# Runs one test of the sanitized build (ctest's launcher for vespera_tests there).
# At the process's exit the leak checker stops every thread to scan their stacks; on
# a loaded machine its tracer now and then crashes doing so ("Tracer caught signal
# 11", then "LeakSanitizer has encountered a fatal error") after the test has passed.
# Such a run says nothing about the test or its leaks, so it runs once more. A failed
# test, a leak or any other sanitizer report counts as it stands.
#   tests/sanitized-run.sh PROGRAM [ARGUMENTS...]
set -u

case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;  # test discovery reads the list on stdout alone
esac

log=$(mktemp "${TMPDIR:-/tmp}/vespera-sanitized.XXXXXX") || exec "$@"
trap 'rm -f "$log"' EXIT

status=0
for attempt in 1 2; do
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] && break
  grep -q "LeakSanitizer has encountered a fatal error" "$log" || break
  grep -q "^\[  PASSED  \]" "$log" || break
  if grep -q -e "^\[  FAILED  \]" -e "ERROR: AddressSanitizer" -e "ERROR: LeakSanitizer: detected" \
       -e "runtime error:" "$log"; then
    break
  fi
  [ "$attempt" -eq 1 ] && echo "sanitized-run: the leak checker crashed at exit after the test passed; running it once more"
done
exit "$status"
