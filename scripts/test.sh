#!/usr/bin/env bash
# Sets up what is missing, checks the style, builds everything and runs every test; then builds
# everything but the benchmarks again with AddressSanitizer and UndefinedBehaviorSanitizer (Debug,
# in build-asan) and runs the tests there too.
#   QB_SKIP_SANITIZE=1 bash scripts/test.sh    the Release build and its tests only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="$(nproc)"

# Style first, as it is the quickest to fail (ctest checks it again as the test `format`).
bash scripts/check_format.sh

# A warning fails CI's builds; a developer's own build keeps warnings as warnings.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$jobs"
# The picture tests need the icon set setup.sh fetched; here its absence is a failure.
QB_REQUIRE_ICONS=1 QB_REQUIRE_CHROMIUM=1 ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${QB_SKIP_SANITIZE:-0}" = 1 ]; then exit 0; fi
# Memory faults, leaks and undefined behaviour. Left to the Release build above: the tests that
# play the game in a real window (the desktop area, WindowBattle, WindowGame, WindowRenderer, WindowRun), where a
# sanitized game mostly measures its own slowness and the desktop's D-Bus library leaks at exit,
# and the shared-storage tests with their PostgreSQL and Redis servers (the sanitized build does
# not build the desktop and cluster areas at all). The bench signature runs here too: a
# sanitized build must play the same matches.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQB_SANITIZE=ON -DQB_BUILD_BENCHMARKS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1:strict_init_order=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE 'desktop|cluster' -E '^(Window(Battle|Game|Renderer)\.|Starts/WindowRun\.|services\.)'
