#!/usr/bin/env bash
# After `make test`: without a display the tests that open SDL windows skip
# themselves; one line names them and how to run them.
#   bash scripts/skipped-tests.sh CTEST-LOG...
set -euo pipefail
[ -n "${DISPLAY:-}" ] && exit 0
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$@" | sort -u | paste -sd ' ' -)
[ -z "$skipped" ] && exit 0
echo "make test: no display, so these tests were skipped: $skipped; run them with: xvfb-run -a make test"
