#!/bin/sh
# Why each test that a CTest run skipped was skipped, one line each, from the reasons the tests
# print: make test's summary lists them as "Skipped" with no word why.
# Usage: skipped_reasons.sh JUNIT_FILE (as ctest --output-junit writes it)
[ -f "$1" ] || exit 0
awk '
/<testcase / {
  name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
  skipped = 0; next
}
/<skipped / { skipped = 1; next }
# The output of a test starts on the line of its element.
{ sub(/^[\t ]*<system-out>/, "") }
# GoogleTest: "file:line: Skipped", then the reason.
skipped && /: Skipped$/ { if ((getline reason) > 0) why[name] = reason; next }
# The scripts: "skipped: reason" or "SKIPPED: reason", then exit code 77.
skipped && /^(skipped|SKIPPED): / { sub(/^(skipped|SKIPPED): /, ""); why[name] = $0; next }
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
  for (i = 1; i <= n; i++) {
    line = why[names[i]]
    gsub(/&lt;/, "<", line); gsub(/&gt;/, ">", line); gsub(/&quot;/, "\"", line)
    gsub(/&apos;/, "'"'"'", line); gsub(/&amp;/, "\\&", line)
    print "  " names[i] ": " line
  }
}' "$1"
