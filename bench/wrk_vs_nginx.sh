#!/usr/bin/env bash
# Throughput and latency of three pages with wrk on loopback, side by side with nginx serving
# the same bytes as static files, plus the server's memory. Prints Markdown tables: the three
# pages at `connections` clients, then the guest bytes at 1,000 and 10,000 kept-alive clients
# and the portfolio page at 1,000, with the resident memory of both servers. The CPU time per
# request is the fixture's (all its threads; its fakes run in a child process) over the requests wrk counted: on a
# shared machine it moves far less than the request rates.
#
#     bash bench/wrk_vs_nginx.sh [build-dir] [seconds] [connections] [rounds] [wrk-threads] [app]
#
# The last argument "no" leaves out the memory figures of the real app, which needs port 8080.
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
conns=${3:-64}
rounds=${4:-3}
threads=${5:-2}
measure_app=${6:-yes}

for tool in wrk nginx curl; do
    command -v "$tool" >/dev/null || { echo "needs $tool (bash scripts/install-deps.sh --test)"; exit 1; }
done
work=$(mktemp -d /tmp/quillmere-wrk-XXXXXX)
cleanup() {
    [[ -n "${fixture_pid:-}" ]] && kill "$fixture_pid" 2>/dev/null || true
    [[ -f "$work/nginx.pid" ]] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    [[ -n "${app_pid:-}" ]] && kill "$app_pid" 2>/dev/null || true
}
trap cleanup EXIT

source "$(dirname "$0")/fixture.sh"

# The server under test, with fake services answering instantly.
start_fixture "$build" "$work"

mkdir -p "$work/www"
curl -sf "$base/" -o "$work/www/guest.html"
curl -sf -H "Cookie: $cookie" "$base/" -o "$work/www/signed.html"
curl -sf -H "Cookie: $cookie" "$base/portfolio/$portfolio" -o "$work/www/portfolio.html"

nginx_port=$(free_port)
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
worker_rlimit_nofile 20480;
events { worker_connections 12000; }
http {
    access_log off;
    client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
    default_type text/html;
    server { listen 127.0.0.1:$nginx_port; root $work/www; }
}
CONF
mkdir -p "$work/tmp"
nginx -c "$work/nginx.conf"
sleep 0.3

# CPU seconds (user and system) the process has used.
cpu_s() { awk -v t="$(getconf CLK_TCK)" '{printf "%.3f", ($14+$15)/t}' "/proc/$1/stat"; }

# requests/s, p50 ms, p99 ms and CPU ms per request of `pid` (or "-") of one wrk run
measure() {
    local url=$1 pid=$2; shift 2
    local out before=0 after=0
    [[ $pid != - ]] && before=$(cpu_s "$pid")
    out=$(wrk -t"$threads" -c"$conns" -d"${seconds}s" --timeout 10s --latency "$@" "$url")
    [[ $pid != - ]] && after=$(cpu_s "$pid")
    local rps p50 p99 n
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p50=$(awk '$1=="50%" {print $2}' <<<"$out")
    p99=$(awk '$1=="99%" {print $2}' <<<"$out")
    n=$(awk '/requests in/ {print $1}' <<<"$out")
    echo "$rps $(to_ms "$p50") $(to_ms "$p99") $(awk -v a="$before" -v b="$after" -v n="$n" 'BEGIN{printf "%.4f", (n > 0 ? (b-a)*1000/n : 0)}')"
}
to_ms() {
    local v=$1
    case $v in
        *us) awk -v x="${v%us}" 'BEGIN{printf "%.3f", x/1000}' ;;
        *ms) awk -v x="${v%ms}" 'BEGIN{printf "%.3f", x}' ;;
        *s) awk -v x="${v%s}" 'BEGIN{printf "%.3f", x*1000}' ;;
        *) echo "$v" ;;
    esac
}
rss_kb() { awk "/^$2:/ {print \$2}" "/proc/$1/status"; }

# The median of its arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

header() {
    echo "| page | clients | Quillmere req/s | nginx req/s | ratio | p50 ms (Q / nginx) | p99 ms (Q / nginx) | Q CPU ms/req |"
    echo "|---|---|---|---|---|---|---|---|"
}
header
# Both servers are loaded in turn, `rounds` times, so that a slow phase of the machine hits both;
# every figure is the median of its rounds.
row() {
    local name=$1 path=$2 file=$3; shift 3
    local -a QR Q50 Q99 QC NR N50 N99
    local qr q50 q99 qc nr n50 n99 nc
    for _ in $(seq "$rounds"); do
        read -r qr q50 q99 qc < <(measure "$base$path" "$fixture_pid" "$@")
        read -r nr n50 n99 nc < <(measure "http://127.0.0.1:$nginx_port/$file" -)
        QR+=("$qr") Q50+=("$q50") Q99+=("$q99") QC+=("$qc") NR+=("$nr") N50+=("$n50") N99+=("$n99")
    done
    qr=$(median "${QR[@]}") q50=$(median "${Q50[@]}") q99=$(median "${Q99[@]}") qc=$(median "${QC[@]}")
    nr=$(median "${NR[@]}") n50=$(median "${N50[@]}") n99=$(median "${N99[@]}")
    local ratio
    ratio=$(awk -v a="$qr" -v b="$nr" 'BEGIN{printf "%.0f%%", 100*a/b}')
    echo "| $name | $conns | $qr | $nr | $ratio | $q50 / $n50 | $q99 / $n99 | $qc |"
}
row "guest dashboard" "/" guest.html
row "signed-in dashboard (5 portfolios)" "/" signed.html -H "Cookie: $cookie"
row "portfolio page (50 activities, 10 symbols)" "/portfolio/$portfolio" portfolio.html -H "Cookie: $cookie"
echo
echo "fixture peak resident set under load: $(rss_kb "$fixture_pid" VmHWM) kB"
# Memory handed back once the load is over.
sleep 2
echo "fixture resident set 2 s after the last load run: $(rss_kb "$fixture_pid" VmRSS) kB"

# Many kept-alive clients. wrk needs a descriptor per connection, and so do both servers.
nginx_rss_kb() {
    local total=0 p
    for p in $(pgrep -P "$(cat "$work/nginx.pid")"); do
        total=$((total + $(rss_kb "$p" VmRSS)))
    done
    echo $((total + $(rss_kb "$(cat "$work/nginx.pid")" VmRSS)))
}
echo
header
nginx_idle=$(nginx_rss_kb)
fixture_idle=$(rss_kb "$fixture_pid" VmRSS)
saved_conns=$conns
for conns in 1000 10000; do
    row "guest dashboard" "/" guest.html
    echo "  - after $conns clients: fixture resident $(rss_kb "$fixture_pid" VmRSS) kB (idle before: $fixture_idle kB), nginx resident $(nginx_rss_kb) kB (idle before: $nginx_idle kB)"
done
conns=1000
row "portfolio page (50 activities, 10 symbols)" "/portfolio/$portfolio" portfolio.html -H "Cookie: $cookie"
conns=$saved_conns
echo
echo "fixture peak resident set: $(rss_kb "$fixture_pid" VmHWM) kB"
sleep 10
echo "fixture resident set 10 s after the load: $(rss_kb "$fixture_pid" VmRSS) kB"

# Idle memory of the real program: app alone, after start-up and one page.
if [[ "$measure_app" == "no" ]]; then
    :
elif ! (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; then
    mkdir -p "$work/app"
    app_bin=$(realpath "$build/app")
    (cd "$work/app" && exec "$app_bin" >/dev/null 2>&1) &
    app_pid=$!
    for _ in $(seq 50); do curl -sf http://127.0.0.1:8080/ -o /dev/null && break; sleep 0.1; done
    sleep 0.5
    echo "app idle resident set 0.5 s after the page: $(rss_kb "$app_pid" VmRSS) kB"
    sleep 1.5
    echo "app idle resident set 2 s after the page: $(rss_kb "$app_pid" VmRSS) kB"
    wrk -t"$threads" -c"$conns" -d"${seconds}s" http://127.0.0.1:8080/ >/dev/null
    echo "app peak resident set under load (guest dashboard): $(rss_kb "$app_pid" VmHWM) kB"
    sleep 2
    echo "app resident set 2 s after the load run: $(rss_kb "$app_pid" VmRSS) kB"
else
    echo "port 8080 is taken: idle memory of app not measured"
fi
