#!/usr/bin/env bash
# RerunOnLeakCheckerCrash.sh PROGRAM [ARGS...]: runs a sanitized test program; when every one of its tests passed
# and its only error is a crash of the leak checker itself at exit, runs it once more. Such a crash says nothing
# of the program (and hides whatever leak the check would have found): the second run decides, so a real leak
# or a failed test still fails. Any other failure ends the test as it is.
set -uo pipefail
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] &&
    grep -q '^Tracer caught signal' "$log" &&
    grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
    grep -Eq '^\[  PASSED  \] [0-9]+ tests?\.' "$log" &&
    ! grep -q '^\[  FAILED  \]' "$log" &&
    ! grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer):|runtime error:' "$log"; then
    echo "== the leak checker crashed after every test passed: running the program once more"
    "$@"
    status=$?
fi
exit "$status"
