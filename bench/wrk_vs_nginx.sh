#!/usr/bin/env bash
# Throughput and latency of three pages with wrk on loopback, side by side with nginx serving
# the same bytes as static files, plus the server's memory. Prints a Markdown table.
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

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

# The server under test, with fake services answering instantly.
"$build/bench/bench_serve_fixture" "$(free_port)" 50 10 >"$work/fixture.out" 2>"$work/fixture.err" &
fixture_pid=$!
for _ in $(seq 100); do grep -q '^port=' "$work/fixture.out" 2>/dev/null && break; sleep 0.1; done
read -r port_kv cookie_kv portfolio_kv < <(grep "^port=" "$work/fixture.out")
port=${port_kv#port=}
cookie=${cookie_kv#cookie=}
portfolio=${portfolio_kv#portfolio=}
base="http://127.0.0.1:$port"

mkdir -p "$work/www"
curl -sf "$base/" -o "$work/www/guest.html"
curl -sf -H "Cookie: $cookie" "$base/" -o "$work/www/signed.html"
curl -sf -H "Cookie: $cookie" "$base/portfolio/$portfolio" -o "$work/www/portfolio.html"

nginx_port=$(free_port)
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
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

# requests/s, p50 ms, p99 ms of one wrk run
measure() {
    local url=$1; shift
    local out
    out=$(wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency "$@" "$url")
    local rps p50 p99
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p50=$(awk '$1=="50%" {print $2}' <<<"$out")
    p99=$(awk '$1=="99%" {print $2}' <<<"$out")
    echo "$rps $(to_ms "$p50") $(to_ms "$p99")"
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

echo "| page | Quillmere req/s | nginx req/s | ratio | p50 ms (Q / nginx) | p99 ms (Q / nginx) |"
echo "|---|---|---|---|---|---|"
# Both servers are loaded in turn, `rounds` times, so that a slow phase of the machine hits both;
# every figure is the median of its rounds.
row() {
    local name=$1 path=$2 file=$3; shift 3
    local -a QR Q50 Q99 NR N50 N99
    local qr q50 q99 nr n50 n99
    for _ in $(seq "$rounds"); do
        read -r qr q50 q99 < <(measure "$base$path" "$@")
        read -r nr n50 n99 < <(measure "http://127.0.0.1:$nginx_port/$file")
        QR+=("$qr") Q50+=("$q50") Q99+=("$q99") NR+=("$nr") N50+=("$n50") N99+=("$n99")
    done
    qr=$(median "${QR[@]}") q50=$(median "${Q50[@]}") q99=$(median "${Q99[@]}")
    nr=$(median "${NR[@]}") n50=$(median "${N50[@]}") n99=$(median "${N99[@]}")
    local ratio
    ratio=$(awk -v a="$qr" -v b="$nr" 'BEGIN{printf "%.0f%%", 100*a/b}')
    echo "| $name | $qr | $nr | $ratio | $q50 / $n50 | $q99 / $n99 |"
}
row "guest dashboard" "/" guest.html
row "signed-in dashboard (5 portfolios)" "/" signed.html -H "Cookie: $cookie"
row "portfolio page (50 activities, 10 symbols)" "/portfolio/$portfolio" portfolio.html -H "Cookie: $cookie"
echo
echo "fixture (server + fakes) peak resident set under load: $(rss_kb "$fixture_pid" VmHWM) kB"
# Memory handed back once the load is over.
sleep 2
echo "fixture resident set 2 s after the last load run: $(rss_kb "$fixture_pid" VmRSS) kB"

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
