#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for FUZZ_SECONDS each, on FUZZ_JOBS
# cores (libFuzzer's -fork), from its seed corpus, and prints what each got
# through: runs, executions per second, coverage and what it found.
set -euo pipefail
# Absolute: a target may change its working folder.
build=$(realpath "${1:-build/fuzz}")
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-$(nproc)}
results=()
status=0
for fuzzer in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  seeds="$build/fuzz-corpus/$name"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$seeds" "$build/fuzz-logs" "$build/fuzz-artifacts/$name"
  # Long enough for the largest seed, with room to grow; 4096 at least.
  largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -1)
  max_len=$(( ${largest:-0} * 5 / 4 ))
  [ "$max_len" -ge 4096 ] || max_len=4096
  log="$build/fuzz-logs/$name.log"
  echo "== $name: ${seconds}s on $jobs cores, -max_len=$max_len"
  if ! "$fuzzer" -fork="$jobs" -max_total_time="$seconds" -max_len="$max_len" -timeout=25 \
      -artifact_prefix="$build/fuzz-artifacts/$name/" "$corpus" "$seeds" >"$log" 2>&1; then
    status=1
  fi
  # The last statistics line: #runs, cov, corp, exec/s and what was found.
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  rate=$(sed -nE 's/.* exec\/s:? ([0-9]+).*/\1/p' <<<"$last")
  found=$(sed -nE 's/.* oom\/timeout\/crash: ([0-9\/]+).*/\1/p' <<<"$last")
  if grep -q 'Test unit written to' "$log"; then found="FOUND: $(grep -o 'Test unit written to .*' "$log" | head -1)"; fi
  results+=("$(printf '%-20s runs %12s  exec/s %8s  cov %6s  oom/timeout/crash %s' "$name" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${found:-?}")")
done
echo
echo "Fuzzing summary (logs in $build/fuzz-logs, findings in $build/fuzz-artifacts):"
printf '%s\n' "${results[@]}"
exit $status
