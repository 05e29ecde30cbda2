#!/usr/bin/env bash
# Installs what is missing, builds both programs and starts app on http://localhost:8080
# with its database in ./data/portfolio.db. The pages' UI kit and chart library are served by
# the program itself unless QUILLMERE_ASSET_BASE_URL names a CDN.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF
cmake --build build -j"$(nproc)" --target app app-lean
QUILLMERE_ASSET_BASE_URL="${QUILLMERE_ASSET_BASE_URL:-local}" exec ./build/app
