# Sourced by the load scripts: a free loopback port, and the benchmark server (bench_serve_fixture,
# a signed-in user's portfolio of 50 activities in 10 symbols, its fake outside services in a
# child process of their own) started in the background. start_fixture BUILD WORK sets
# fixture_pid, cookie, portfolio and base (http://127.0.0.1:PORT); the fixture's output goes to
# WORK/fixture.out and WORK/fixture.err.

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

start_fixture() {
    local build=$1 work=$2 port_kv cookie_kv portfolio_kv
    "$build/bench/bench_serve_fixture" "$(free_port)" 50 10 >"$work/fixture.out" 2>"$work/fixture.err" &
    fixture_pid=$!
    for _ in $(seq 100); do grep -q '^port=' "$work/fixture.out" 2>/dev/null && break; sleep 0.1; done
    read -r port_kv cookie_kv portfolio_kv < <(grep "^port=" "$work/fixture.out")
    cookie=${cookie_kv#cookie=}
    portfolio=${portfolio_kv#portfolio=}
    base="http://127.0.0.1:${port_kv#port=}"
}
