#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs every test through
# CTest; then the unit and integration tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), and, where clang 16 with its runtime is installed, a
# short run of every fuzz target on its corpus (build-fuzz). Arguments go to the first ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
if [[ -f tests/browser/package-lock.json ]]; then
    (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
fi
jobs="$(nproc)"

# The repository's .clang-format over every C++ source; a file that differs fails the run.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" "$@"

# Any report ends the test program with a failure: UBSan does not recover, ASan stops at the
# first error, and leaks count.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_TESTS=ON \
    -DQUILLMERE_BENCH=OFF -DQUILLMERE_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -L 'unit|integration'

if command -v clang++-16 >/dev/null && dpkg-query -W -f='${Status}' libclang-rt-16-dev 2>/dev/null |
    grep -q "install ok installed"; then
    CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_FUZZ=ON \
        -DQUILLMERE_TESTS=OFF -DQUILLMERE_BENCH=OFF
    cmake --build build-fuzz -j"$jobs"
    bash scripts/fuzz-smoke.sh build-fuzz
else
    echo "fuzz smoke run skipped: clang++-16 and libclang-rt-16-dev are not installed"
fi
