#!/usr/bin/env bash
# Installs what is missing, builds both programs and starts app on http://localhost:8080
# with its database in ./data/portfolio.db.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF
cmake --build build -j"$(nproc)" --target app app-lean
exec ./build/app
