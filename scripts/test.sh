#!/usr/bin/env bash
# Sets up what is missing, checks the style, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="$(nproc)"

# Style: every C++ file as clang-format (and the checked-in .clang-format) writes it.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
else
  find . -path ./build -prune -o -path ./build-asan -prune -o -path ./.cache -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
fi
echo "test: every source is formatted"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
# The picture tests need the icon set setup.sh fetched; here its absence is a failure.
QB_REQUIRE_ICONS=1 ctest --test-dir build --output-on-failure -j"$jobs"
