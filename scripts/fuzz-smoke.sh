#!/usr/bin/env bash
# A short run of every fuzz target of a fuzz build (fuzz/README.md) on its kept corpus, side by
# side: each starts from its seeds, mutates for a few seconds with its dictionary and fails the
# run on any finding. New inputs go to a scratch directory, never into fuzz/corpus.
#   scripts/fuzz-smoke.sh BUILD_DIR [SECONDS]      # 20 s per target by default
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$(realpath "$1")"
seconds="${2:-20}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

pids=()
names=()
for program in "$build"/fuzz/fuzz_*; do
    [[ -x "$program" ]] || continue
    name="${program##*/fuzz_}"
    dict="$root/fuzz/http.dict"
    [[ "$name" == json_readers ]] && dict="$root/fuzz/json.dict"
    seeds=()
    [[ -d "$root/fuzz/corpus/$name" ]] && seeds=("$root/fuzz/corpus/$name")
    mkdir -p "$scratch/$name/corpus"
    (cd "$scratch/$name" &&
        "$program" corpus "${seeds[@]}" -dict="$dict" -max_total_time="$seconds" \
            > log.txt 2>&1) &
    pids+=("$!")
    names+=("$name")
done
((${#pids[@]} > 0)) || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }

failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: no finding in ${seconds} s"
    else
        echo "fuzz ${names[$i]}: FINDING" >&2
        tail -n 40 "$scratch/${names[$i]}/log.txt" >&2
        ls "$scratch/${names[$i]}" >&2
        failed=1
    fi
done
exit "$failed"
