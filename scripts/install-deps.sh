#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and run Quillmere (and, with --test, to run
# every test). Does nothing when everything is present. Works as root, uses sudo otherwise.
set -euo pipefail

packages=(g++ cmake make pkg-config libcurl4-openssl-dev nlohmann-json3-dev libsimdjson-dev
          libsqlite3-dev libpq-dev libssl-dev libcrypt-dev libfmt-dev libzip-dev
          libjemalloc-dev)
if [[ "${1:-}" == "--test" ]]; then
    # cpp-httplib: the tests' independent client and fake services, never the programs.
    # postgresql-15: the throw-away server the storage and integration tests run on a second time.
    packages+=(libcpp-httplib-dev googletest libgtest-dev libgmock-dev chromium wrk nginx-light ca-certificates
               postgresql-15 clang-format git)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian's packages; only its commands matter. The build
# fetches the pages' UI kit and chart library with npm; the browser tests run on node.
if ! { command -v node && command -v npm; } >/dev/null; then
    missing+=(nodejs npm)
fi
if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=""
if [[ "$(id -u)" != "0" ]]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
