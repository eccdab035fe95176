#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the built fuzz targets one after the other (make fuzz-smoke, make fuzz).
#
#   fuzz/run.sh BUILD_DIR SECONDS RUNS CORPUS TARGET...
#
# SECONDS and RUNS bound each target's run (RUNS -1: no bound but the time).
# CORPUS "copy": each target starts from a fresh copy of fuzz/corpus/<target>, thrown
# away afterwards, so the repository's corpus never grows. CORPUS "keep": the corpus
# lives in BUILD_DIR/corpus/<target>, seeded from the repository's, and goes on
# growing from run to run.
# A crash, a failed check, undefined behaviour, a leak or a hang fails the run; its
# input is kept in BUILD_DIR/crashes/. Every target is run even after a failure.
set -uo pipefail

build=$1 seconds=$2 runs=$3 corpus_mode=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/crashes" "$build/logs"

failed=()
for target in "$@"; do
  exe=$build/fuzz_$target
  seeds=$here/corpus/$target
  log=$build/logs/$target.log
  if [ "$corpus_mode" = keep ]; then
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    cp -n "$seeds"/* "$corpus"/ 2>/dev/null
  else
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/vorlen-fuzz-$target.XXXXXX")
    cp "$seeds"/* "$corpus"/
  fi
  dict=()
  [ -f "$here/$target.dict" ] && dict=(-dict="$here/$target.dict")

  "$exe" "${dict[@]}" -max_total_time="$seconds" -runs="$runs" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "$corpus" >"$log" 2>&1
  status=$?
  [ "$corpus_mode" = keep ] || rm -rf "$corpus"

  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${executions:-?} executions in ${took:-?} s, no crash"
  else
    failed+=("$target")
    echo "fuzz: $target: FAILED (exit $status) after ${executions:-?} executions; log: $log"
    tail -n 40 "$log"
    grep -h 'Test unit written to' "$log" | sed 's/^/fuzz: /'
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
