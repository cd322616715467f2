#!/bin/sh
# Why each test that CTest's last run skipped was skipped, one line each, from the reasons the
# tests print: make test's summary lists them as "Skipped" with no word why.
# Usage: skipped_reasons.sh BUILD_DIR
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
/^[0-9]+\/[0-9]+ Test: / { name = $3; next }
# GoogleTest: "file:line: Skipped", then the reason.
/: Skipped$/ { if ((getline reason) > 0) why[name] = reason; next }
# The scripts: "skipped: reason" or "SKIPPED: reason", then exit code 77.
/^(skipped|SKIPPED): / { sub(/^(skipped|SKIPPED): /, ""); why[name] = $0; next }
END {
  n = 0
  for (t in why) names[++n] = t
  if (n == 0) exit
  # In name order, for a summary that reads the same every time.
  for (i = 2; i <= n; i++)
    for (j = i; j > 1 && names[j - 1] > names[j]; j--) {
      swap = names[j]; names[j] = names[j - 1]; names[j - 1] = swap
    }
  print "Skipped, and why:"
  for (i = 1; i <= n; i++) print "  " names[i] ": " why[names[i]]
}' "$log"
