#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build: first its committed seeds once each (the corpus replay), then
# libFuzzer for SECONDS seconds from those seeds. Prints the executions of each target and ends non-zero when
# any target crashed, leaked, broke a property or tripped a sanitizer; the input that did it is kept in
# BUILD/fuzz-artifacts/.
# usage: scripts/fuzz.sh BUILD SECONDS [TARGET...]   (targets by name, e.g. json im-codec; default all)
# A long run: FUZZ_RUNS also bounds the executions (the run ends at whichever bound comes first), and FUZZ_LONG=1
# keeps one frame per allocation and a 1-MB quarantine in AddressSanitizer (see fuzz/README.md).
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
san="$root/scripts/sanitizers"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=0
[ "${FUZZ_LONG:-0}" = 1 ] && ASAN_OPTIONS+=:malloc_context_size=1:quarantine_size_mb=1
runs=()
[ -n "${FUZZ_RUNS:-}" ] && runs=(-runs="$FUZZ_RUNS")
export LSAN_OPTIONS=suppressions=$san/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$san/ubsan.supp
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/kelo-fuzz-*; do
    [ -f "$bin" ] && [ -x "$bin" ] && targets+=("${bin##*/kelo-fuzz-}")
  done
fi

failed=()
printf '%-18s %8s %14s %10s\n' target seeds executions result
for name in "${targets[@]}"; do
  bin="$build/fuzz/kelo-fuzz-$name"
  seeds="$root/fuzz/corpus/$name"
  work="$build/fuzz-corpus/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$work"
  dict=()
  [ -f "$root/fuzz/corpus/$name.dict" ] && dict=(-dict="$root/fuzz/corpus/$name.dict")
  seedFiles=("$seeds"/*)
  result=ok
  if [ ! -x "$bin" ]; then
    printf '%-18s %8s %14s %10s\n' "$name" - - not-built
    failed+=("$name")
    continue
  fi
  # the replay: each committed seed once, as a regression test
  if ! "$bin" "${seedFiles[@]}" >"$log" 2>&1; then
    result=replay-failed
  elif [ "$seconds" -gt 0 ] && ! "$bin" "${dict[@]}" "${runs[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="${FUZZ_RSS_MB:-2048}" \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" "$work" "$seeds" >>"$log" 2>&1; then
    result=FAILED
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-18s %8s %14s %10s\n' "$name" "${#seedFiles[@]}" "${executions:-0}" "$result"
  if [ "$result" != ok ]; then
    failed+=("$name")
    grep -m1 -E 'ERROR: |runtime error|property broken|SUMMARY' "$log" | sed 's/^/    /'
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]} (logs in $build/fuzz-logs/, inputs in $build/fuzz-artifacts/)"
  exit 1
fi
