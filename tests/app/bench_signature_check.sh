#!/usr/bin/env bash
# The signature check must be able to fail: a wrong stored value fails the run and says how to
# store the new one, and --update writes a value that the next run accepts.
set -euo pipefail
exe="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '# a stale value\n0000000000000000\n' > "$dir/signature.txt"
set +e
"$exe" bench --signature "$dir/signature.txt" > "$dir/out" 2> "$dir/err"
rc=$?
set -e
if [ "$rc" -ne 1 ]; then echo "a stale signature should exit 1, got $rc"; exit 1; fi
grep -q "stored signature 0000000000000000" "$dir/err" || { echo "no mismatch message:"; cat "$dir/err"; exit 1; }
grep -q "quillbarrow bench --update" "$dir/err" || { echo "no update hint:"; cat "$dir/err"; exit 1; }
grep -q "commit message why" "$dir/err" || { echo "no hint to explain the change:"; cat "$dir/err"; exit 1; }
printed=$(sed -n 's/^Bench: //p' "$dir/out")
"$exe" bench --signature "$dir/signature.txt" --update > /dev/null
grep -qx "$printed" "$dir/signature.txt" || { echo "--update did not store $printed"; exit 1; }
"$exe" bench --signature "$dir/signature.txt" > /dev/null
echo "ok"
