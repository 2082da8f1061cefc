#!/usr/bin/env bash
# Sets up what is missing, builds the game and starts it. Extra arguments go to `quillbarrow play`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target quillbarrow
exec build/quillbarrow play "$@"
