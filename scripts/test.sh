#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
# The picture tests need the icon set setup.sh fetched; here its absence is a failure.
QB_REQUIRE_ICONS=1 ctest --test-dir build --output-on-failure -j"$(nproc)"
