#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build at once for SECONDS each and fails on any crash, leak,
# timeout (an input over 2 s) or out-of-memory (over 2 GiB RSS). Usage: run-fuzzers.sh BUILD SECONDS
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(manifest loader gif webp apng png-frame)

"$build/bin/pelu-fuzz-seeds" "$build/fuzz-seeds" "$root/samples/pelu-sample.pelupack.zip" || exit 1
"$build/bin/pelu-fuzz-image-seeds" "$build/fuzz-seeds" || exit 1
mkdir -p "$build/fuzz-artifacts"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/fuzz-corpus/$target"
  dict=$root/fuzz/image.dict
  [[ $target == manifest || $target == loader ]] && dict=$root/fuzz/pack.dict
  "$build/bin/fuzz-$target" "$build/fuzz-corpus/$target" "$build/fuzz-seeds/$target" \
    -dict="$dict" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
    >"$build/fuzz-$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
  target=${targets[$i]}
  log=$build/fuzz-$target.log
  if wait "${pids[$i]}"; then
    echo "fuzz-$target: $(grep -E '^#[0-9]+' "$log" | tail -1)"
    echo "fuzz-$target: $(grep -E 'stat::number_of_executed_units' "$log")"
  else
    status=1
    echo "fuzz-$target FAILED; the input is under $build/fuzz-artifacts/, the log is $log:"
    tail -n 80 "$log"
  fi
done
exit $status
