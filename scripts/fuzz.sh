#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for FUZZ_SECONDS each from its seed
# corpus, side by side on FUZZ_JOBS cores: each target gets its share of
# the cores (one when there are more targets than cores, the rest waiting
# for a free one; libFuzzer's -fork over several when there are fewer), so
# the whole run takes about FUZZ_SECONDS x targets / cores. It prints what
# each got through: runs, runs a second over the time it ran (in all and
# per core), runs a processor second (over the target's own user and system
# time: the rate a shared machine does not lower), coverage and what it
# found; the same as a Markdown table in fuzz-summary.md. libFuzzer's own
# exec/s is not a rate over the run, so it is not shown. FUZZ_TARGETS
# (names, space-separated) runs some only.
set -euo pipefail
# Absolute: a target may change its working folder.
build=$(realpath "${1:-build/fuzz}")
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-$(nproc)}

targets=()
for fuzzer in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz target in $build/tests/fuzz" >&2; exit 1; }
share=$(( jobs / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
side_by_side=$(( jobs / share ))
mkdir -p "$build/fuzz-logs" "$build/fuzz-results"

# One target for the time given; its summary line and table row land in
# fuzz-results/<name>, its exit status in fuzz-results/<name>.status.
run_one() {
  local name=$1
  local fuzzer="$build/tests/fuzz/$name" seeds="$build/fuzz-corpus/$name" corpus="$build/corpus/$name"
  local log="$build/fuzz-logs/$name.log" artifacts="$build/fuzz-artifacts/$name"
  mkdir -p "$corpus" "$seeds" "$artifacts"
  # Long enough for the largest seed, with room to grow; 4096 at least.
  local largest max_len
  largest=$(find "$seeds" -type f -printf '%s\n' | sort -n | tail -1)
  max_len=$(( ${largest:-0} * 5 / 4 ))
  [ "$max_len" -ge 4096 ] || max_len=4096
  local fork=()
  [ "$share" -gt 1 ] && fork=(-fork="$share")
  local start status=0
  start=$(date +%s.%N)
  "$fuzzer" "${fork[@]}" -max_total_time="$seconds" -max_len="$max_len" -timeout=25 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  # This subshell's children's time: the target's (and its fork-mode
  # workers'). Not through $(...), whose own subshell has no children.
  times >"$build/fuzz-results/$name.times"
  local cpu
  cpu=$(tail -1 "$build/fuzz-results/$name.times" |
    awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%.1f", t }')
  local elapsed last runs cov found rate per_core per_cpu
  elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  # The last statistics line: #runs, cov and, in fork mode, what was found.
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  found=$(sed -nE 's/.* oom\/timeout\/crash: ([0-9\/]+).*/\1/p' <<<"$last")
  [ -n "$found" ] || found=$([ "$status" -eq 0 ] && echo 0/0/0 || echo "exit $status")
  rate=$(awk -v r="${runs:-0}" -v t="$elapsed" 'BEGIN { printf "%.0f", (t > 0 ? r / t : 0) }')
  per_core=$(awk -v r="${runs:-0}" -v t="$elapsed" -v j="$share" 'BEGIN { printf "%.0f", (t > 0 ? r / t / j : 0) }')
  per_cpu=$(awk -v r="${runs:-0}" -v t="$cpu" 'BEGIN { printf "%.0f", (t > 0 ? r / t : 0) }')
  if grep -q 'Test unit written to' "$log"; then found="FOUND: $(grep -o 'Test unit written to .*' "$log" | head -1)"; fi
  [ "$found" = "0/0/0" ] && found="none"
  printf '%-20s runs %12s  in %7ss  runs/s %8s  per core %7s  per cpu s %7s  cov %6s  found %s\n' "$name" \
    "${runs:-?}" "$elapsed" "$rate" "$per_core" "$per_cpu" "${cov:-?}" "$found" >"$build/fuzz-results/$name"
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$name" "$rate" "$per_core" "$per_cpu" "${runs:-?}" "${cov:-?}" "$found" \
    >"$build/fuzz-results/$name.row"
  [ "$found" = "none" ] && echo 0 >"$build/fuzz-results/$name.status" || echo 1 >"$build/fuzz-results/$name.status"
}

echo "== ${#targets[@]} targets, ${seconds}s each on $share core(s), $side_by_side side by side on $jobs cores"
for name in "${targets[@]}"; do rm -f "$build/fuzz-results/$name" "$build/fuzz-results/$name".*; done
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$side_by_side" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== $name"
  run_one "$name" &
  running=$((running + 1))
done
wait || true

echo
echo "Fuzzing summary, ${seconds}s a target on $share core(s) each, $jobs cores in all" \
  "(logs in $build/fuzz-logs, findings in $build/fuzz-artifacts):"
status=0
table=("| target | runs/s | runs/s per core | runs per processor second | runs | coverage | findings |"
  "|---|---:|---:|---:|---:|---:|---|")
for name in "${targets[@]}"; do
  if [ -f "$build/fuzz-results/$name" ]; then
    cat "$build/fuzz-results/$name"
    table+=("$(cat "$build/fuzz-results/$name.row")")
    [ "$(cat "$build/fuzz-results/$name.status")" = 0 ] || status=1
  else
    echo "$name: no result"
    status=1
  fi
done
printf '%s\n' "${table[@]}" >"$build/fuzz-summary.md"
echo "Table: $build/fuzz-summary.md"
exit $status
