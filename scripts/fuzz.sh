#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for FUZZ_SECONDS each, on FUZZ_JOBS
# cores (libFuzzer's -fork), from its seed corpus, and prints what each got
# through: runs, runs a second over the time it ran (in all and per core),
# coverage and what it found; the same as a Markdown table in
# fuzz-summary.md. libFuzzer's own exec/s in fork mode is not a rate over
# the run, so it is not shown. FUZZ_TARGETS (names, space-separated) runs
# some only.
set -euo pipefail
# Absolute: a target may change its working folder.
build=$(realpath "${1:-build/fuzz}")
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-$(nproc)}
results=()
table=("| target | runs/s | runs/s per core | runs | findings |" "|---|---:|---:|---:|---|")
status=0
for fuzzer in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  seeds="$build/fuzz-corpus/$name"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$seeds" "$build/fuzz-logs" "$build/fuzz-artifacts/$name"
  # Long enough for the largest seed, with room to grow; 4096 at least.
  largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -1)
  max_len=$(( ${largest:-0} * 5 / 4 ))
  [ "$max_len" -ge 4096 ] || max_len=4096
  log="$build/fuzz-logs/$name.log"
  echo "== $name: ${seconds}s on $jobs cores, -max_len=$max_len"
  start=$(date +%s.%N)
  if ! "$fuzzer" -fork="$jobs" -max_total_time="$seconds" -max_len="$max_len" -timeout=25 \
      -artifact_prefix="$build/fuzz-artifacts/$name/" "$corpus" "$seeds" >"$log" 2>&1; then
    status=1
  fi
  elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  # The last statistics line: #runs, cov and what was found.
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  found=$(sed -nE 's/.* oom\/timeout\/crash: ([0-9\/]+).*/\1/p' <<<"$last")
  rate=$(awk -v r="${runs:-0}" -v t="$elapsed" 'BEGIN { printf "%.0f", (t > 0 ? r / t : 0) }')
  per_core=$(awk -v r="${runs:-0}" -v t="$elapsed" -v j="$jobs" 'BEGIN { printf "%.0f", (t > 0 ? r / t / j : 0) }')
  if grep -q 'Test unit written to' "$log"; then found="FOUND: $(grep -o 'Test unit written to .*' "$log" | head -1)"; fi
  [ "${found:-}" = "0/0/0" ] && found="none"
  results+=("$(printf '%-20s runs %12s  in %7ss  runs/s %8s  per core %7s  cov %6s  found %s' "$name" "${runs:-?}" \
    "$elapsed" "$rate" "$per_core" "${cov:-?}" "${found:-?}")")
  table+=("| $name | $rate | $per_core | ${runs:-?} | ${found:-?} |")
done
echo
echo "Fuzzing summary, ${seconds}s a target on $jobs cores (logs in $build/fuzz-logs, findings in $build/fuzz-artifacts):"
printf '%s\n' "${results[@]}"
printf '%s\n' "${table[@]}" >"$build/fuzz-summary.md"
echo "Table: $build/fuzz-summary.md"
exit $status
