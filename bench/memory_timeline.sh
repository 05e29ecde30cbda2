#!/usr/bin/env bash
# The server's resident memory and CPU time over a load and after it: the guest dashboard at 10,000
# kept-alive clients, then the portfolio page (50 activities, 10 symbols, 10 charts fetched per
# view) at 64 and at 1,000, each followed by a quiet spell. Every 100 ms the fixture's resident set and thread count
# are sampled from /proc; the table gives, per phase, the peak and the figures at the end, then the
# resident set second by second after the portfolio load. The fixture (bench_serve_fixture) runs
# its stand-in services in a child process, so every figure is the server's alone.
#
#     bash bench/memory_timeline.sh [build-dir] [seconds] [wrk-threads]    # defaults: build 10 4
#
# With MALLOC_CONF=stats_print:true in the environment the allocator prints its statistics to
# the fixture's stderr when it ends; the script then shows where that file is.
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
threads=${3:-4}

for tool in wrk curl; do
    command -v "$tool" >/dev/null || { echo "needs $tool (bash scripts/install-deps.sh --test)"; exit 1; }
done
work=$(mktemp -d /tmp/quillmere-memory-XXXXXX)
cleanup() {
    [[ -n "${sampler_pid:-}" ]] && kill "$sampler_pid" 2>/dev/null || true
    [[ -n "${fixture_pid:-}" ]] && kill "$fixture_pid" 2>/dev/null || true
    [[ "${MALLOC_CONF:-}" == *stats_print* ]] || rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/fixture.sh"

start_fixture "$build" "$work"
for path in / "/portfolio/$portfolio"; do curl -sf -H "Cookie: $cookie" "$base$path" -o /dev/null; done
curl -sf "$base/" -o /dev/null

status() { awk "/^$1:/ {print \$2}" "/proc/$fixture_pid/status"; }
# "seconds-since-start rss-kB threads" every 100 ms into the samples file.
start=$(date +%s.%N)
(
    while kill -0 "$fixture_pid" 2>/dev/null; do
        awk -v t="$(date +%s.%N)" -v s="$start" '/^VmRSS:/ {r=$2} /^Threads:/ {n=$2}
            END {printf "%.1f %d %d\n", t-s, r, n}' "/proc/$fixture_pid/status"
        sleep 0.1
    done
) >"$work/samples" 2>/dev/null &
sampler_pid=$!
now() { awk -v t="$(date +%s.%N)" -v s="$start" 'BEGIN {printf "%.1f", t-s}'; }
# Peak resident set and most threads of the samples between two times.
peak() { awk -v a="$1" -v b="$2" '$1>=a && $1<=b {if ($2>r) r=$2; if ($3>n) n=$3} END {print r+0, n+0}' "$work/samples"; }

sleep 2
idle=$(status VmRSS)
cpu_s() { awk -v t="$(getconf CLK_TCK)" '{printf "%.3f", ($14+$15)/t}' "/proc/$fixture_pid/stat"; }
echo "| phase | clients | req/s | CPU ms/req | peak RSS kB | most threads | RSS at its end kB |"
echo "|---|---|---|---|---|---|---|"
echo "| idle (after start-up and three pages) | 0 | | | | $(status Threads) | $idle |"
phase() {
    local name=$1 clients=$2 path=$3; shift 3
    local from out rps before after count
    from=$(now)
    before=$(cpu_s)
    out=$(wrk -t"$threads" -c"$clients" -d"${seconds}s" --timeout 10s "$@" "$base$path")
    after=$(cpu_s)
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    count=$(awk '/requests in/ {print $1}' <<<"$out")
    read -r p n < <(peak "$from" "$(now)")
    echo "| $name | $clients | $rps | $(awk -v a="$before" -v b="$after" -v n="$count" 'BEGIN {printf "%.3f", (n > 0 ? (b-a)*1000/n : 0)}') | $p | $n | $(status VmRSS) |"
}
phase "guest dashboard" 10000 /
sleep 10
echo "| 10 s quiet | 0 | | | | $(status Threads) | $(status VmRSS) |"
phase "portfolio page" 64 "/portfolio/$portfolio" -H "Cookie: $cookie"
sleep 10
echo "| 10 s quiet | 0 | | | | $(status Threads) | $(status VmRSS) |"
phase "portfolio page" 1000 "/portfolio/$portfolio" -H "Cookie: $cookie"
echo
echo -n "after the portfolio load, RSS kB each second:"
for s in $(seq 10); do
    sleep 1
    echo -n " $s s: $(status VmRSS)"
done
echo
echo "idle: $idle kB; 2x idle: $((2 * idle)) kB; threads now: $(status Threads)"
if [[ "${MALLOC_CONF:-}" == *stats_print* ]]; then
    kill "$fixture_pid"
    wait "$fixture_pid" 2>/dev/null || true
    fixture_pid=
    echo "allocator statistics: $work/fixture.err"
fi
