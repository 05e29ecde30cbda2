#!/usr/bin/env bash
# A throw-away PostgreSQL 15 server for the tests: `cluster.sh start DIR` initialises a cluster in
# a private temporary directory, starts it on 127.0.0.1 on a free port with its socket in that
# directory and fsync off, creates the template every test database is copied from, and writes
# the server's address to DIR/url; `cluster.sh stop DIR` stops it and removes the cluster.
# As root, the server runs as the unprivileged user postgres (PostgreSQL refuses to run as root).
set -euo pipefail
action=$1
state=$2
bin=/usr/lib/postgresql/15/bin

as_server() {
    if [[ "$(id -u)" == "0" ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop() {
    [[ -f "$state/cluster" ]] || return 0
    local cluster
    cluster=$(cat "$state/cluster")
    as_server "$bin/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$cluster" "$state/cluster" "$state/url"
}

# A port from the range no service here is configured on; a taken one fails the start, and the
# loop below draws another.
random_port() {
    echo $((20000 + RANDOM % 30000))
}

case "$action" in
start)
    mkdir -p "$state"
    stop
    cluster=$(mktemp -d /tmp/quillmere-pg-XXXXXX)
    chmod 755 "$cluster"
    [[ "$(id -u)" == "0" ]] && chown postgres: "$cluster"
    echo "$cluster" >"$state/cluster"
    as_server "$bin/initdb" -N -A trust -U postgres -E UTF8 --locale=C -D "$cluster/data" >/dev/null
    for attempt in 1 2 3 4 5 6 7 8; do
        port=$(random_port)
        if as_server "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/log" -w -t 30 start -o \
            "-c listen_addresses=127.0.0.1 -p $port -k $cluster -c fsync=off \
             -c synchronous_commit=off -c full_page_writes=off -c max_connections=400" \
            >/dev/null; then
            break
        fi
        [[ $attempt == 8 ]] && { cat "$cluster/log" >&2; exit 1; }
    done
    url="postgresql://postgres@127.0.0.1:$port"
    as_server "$bin/psql" -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
        -c "CREATE DATABASE quillmere_template TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'" \
        -c "ALTER DATABASE quillmere_template IS_TEMPLATE true"
    echo "$url" >"$state/url"
    echo "PostgreSQL test server at $url"
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
