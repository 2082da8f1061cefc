#!/usr/bin/env bash
# Sets up what is missing, checks the style, builds everything and runs every test; then builds
# the code that owns memory and lifetimes again with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug at -O1, in build-asan) and runs its tests there too.
#   QB_SKIP_SANITIZE=1 bash scripts/test.sh    the Release build and its tests only
# CI runs this on a fresh machine with as few as two cores; each phase says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
phase() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $((SECONDS - start)) s"
}
phase setup bash scripts/setup.sh

# Style first, as it is the quickest to fail (ctest checks it again as the test `format`).
phase format bash scripts/check_format.sh

# A warning fails CI's builds; a developer's own build keeps warnings as warnings.
ci_options=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${ci_options[@]}"
phase "Release build" cmake --build build -j"$jobs"
# The picture tests need the icon set setup.sh fetched; here its absence is a failure.
phase "Release tests" env QB_REQUIRE_ICONS=1 QB_REQUIRE_CHROMIUM=1 \
  ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${QB_SKIP_SANITIZE:-0}" = 1 ]; then exit 0; fi
# Memory faults, leaks and undefined behaviour, in the code that owns memory and lifetimes: the
# engine, config, the battle, the tutorial, the meta game, game/, the online client and analytics,
# and the server (CMakeLists.txt names the areas the sanitized build leaves out). Left to the
# Release build above:
# - the drawing (frontend) and the tests that play the game in a real window (desktop, and the
#   tutorial's WindowRun), where a sanitized game mostly measures its own slowness and the
#   desktop's D-Bus library leaks at exit;
# - the shared-storage tests with their PostgreSQL and Redis servers;
# - the economy lab's figures (app), the notifications' date rules, the battle's link-only check,
#   the style checks, the check that the signature check can fail, and the chests' statistical
#   shares (thousands of openings of code the other chest tests cover).
# The bench signature runs here too: a sanitized build must play the same matches.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQB_SANITIZE=ON -DQB_BUILD_BENCHMARKS=OFF "${ci_options[@]}"
phase "sanitized build" cmake --build build-asan -j"$jobs"
phase "sanitized tests" env ASAN_OPTIONS="detect_leaks=1:strict_init_order=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE 'desktop|cluster|style' \
  -E '^(Starts/WindowRun\.|services\.|bench_signature_check$|DropChecker\.SharesOfTheShippedChestsFollowTheirTables$)'
