#!/usr/bin/env bash
# Every C++ file must be as clang-format writes it with the checked-in .clang-format. Lists the
# files that are not and says how to fix them. Run from anywhere: bash scripts/check_format.sh
set -uo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is missing (bash scripts/setup.sh installs it)"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -- '*.cpp' '*.h')
else
  files=$(find . -path ./build -prune -o -path ./build-asan -prune -o -path ./.cache -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print)
fi
# One run over all files; the files with a fault are the names before ": error:".
mapfile -t bad < <(printf '%s\n' $files | xargs clang-format --dry-run --Werror 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "format: these files are not as clang-format writes them:"
  printf '  %s\n' "${bad[@]}"
  echo "format: fix them with: clang-format -i ${bad[*]}"
  exit 1
fi
echo "format: every source is formatted"
