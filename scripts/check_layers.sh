#!/usr/bin/env bash
# Every #include "..." in our own sources must follow an arrow of the layer table
# (scripts/layers.txt by default). Names each include that does not, with its file, line and the
# pair of folders, and says where the table is. Run from anywhere: bash scripts/check_layers.sh
# [TABLE]. Exits 1 on a wrong arrow, an include it cannot find, or a folder the table lacks.
set -uo pipefail
cd "$(dirname "$0")/.."
table=${1:-scripts/layers.txt}
[ -f "$table" ] || { echo "layers: no table at $table"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Untracked files too, so a new file is checked before it is added.
  files=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.cc' '*.inl')
else
  files=$(find . \( -name 'build*' -o -name '.*' \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' -o -name '*.inl' \) -print |
    sed 's|^\./||')
fi
printf '%s\n' $files | sort -u | awk -v table="$table" '
function fail(msg) { print "layers: " msg; bad++ }
# Is path p at or below the folder or file q?
function under(p, q) { return p == q || substr(p, 1, length(q) + 1) == q "/" }
# The folder entry of the table that a path belongs to: the longest one it lies under.
function unit_of(p,   u, best) {
  best = ""
  for (u in rules) if (under(p, u) && length(u) > length(best)) best = u
  return best
}
# Folds "a/./b" and "a/x/../b" so an include written relative to its file finds its real path.
function normal(p,   n, parts, out, i, k) {
  n = split(p, parts, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "." || parts[i] == "") continue
    if (parts[i] == ".." && k > 0) { k--; continue }
    out[++k] = parts[i]
  }
  p = ""
  for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
  return p
}
BEGIN {
  while ((getline line < table) > 0) {
    ++tline
    sub(/#.*/, "", line)
    if (line ~ /^[ \t]*$/) continue
    n = split(line, w, /[ \t]+/)
    first = 1; while (w[first] == "") first++
    if (w[first] == "include-dirs:") {
      for (i = first + 1; i <= n; i++) if (w[i] != "") dirs[++ndirs] = w[i]
      continue
    }
    if (w[first] == "for-now") {
      # for-now FILE: TARGET...  one file'"'"'s includes still waiting for their cut
      from = w[first + 1]; sub(/:$/, "", from)
      for (i = first + 2; i <= n; i++) if (w[i] != "") { exc[from SUBSEP w[i]] = tline; excused[from SUBSEP w[i]] = 0 }
      continue
    }
    if (w[first] !~ /:$/) { print "layers: " table ":" tline ": expected \"FOLDER: ALLOWED...\""; exit 1 }
    from = w[first]; sub(/:$/, "", from)
    # A folder may have several lines; they add up.
    if (!(from in rules)) rules[from] = ""
    for (i = first + 1; i <= n; i++) if (w[i] != "") rules[from] = rules[from] " " w[i]
  }
  close(table)
}
{ present[$0] = 1; order[++nfiles] = $0 }
END {
  for (f = 1; f <= nfiles; f++) {
    file = order[f]
    from = unit_of(file)
    if (from == "") {
      top = file; sub(/\/.*/, "", top)
      if (!(top in missing)) { missing[top] = 1; fail(file ": its folder " top "/ has no line in " table) }
      continue
    }
    dir = file; if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
    ln = 0
    while ((getline text < file) > 0) {
      ln++
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
      inc = text; sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", inc); sub(/".*/, "", inc)
      # The compiler looks beside the file first, then in the include folders.
      target = ""
      cand = normal(dir == "" ? inc : dir "/" inc)
      if (cand in present) target = cand
      else if (normal(inc) in present) target = normal(inc)
      else for (d = 1; d <= ndirs && target == ""; d++) if (normal(dirs[d] "/" inc) in present) target = normal(dirs[d] "/" inc)
      if (target == "") { fail(file ":" ln ": cannot find \"" inc "\" (beside the file, at the top, or in the table'"'"'s include-dirs)"); continue }
      if (under(target, from)) continue
      ok = 0
      m = split(rules[from], allowed, " ")
      for (i = 1; i <= m && !ok; i++) if (allowed[i] == "*" || under(target, allowed[i])) ok = 1
      if (ok) continue
      if ((file SUBSEP target) in exc) { excused[file SUBSEP target]++; continue }
      to = unit_of(target); if (to == "") to = target
      fail(file ":" ln ": #include \"" inc "\" is " from " -> " to ", which " table " does not allow")
    }
    close(file)
  }
  for (k in excused) if (excused[k] == 0) {
    split(k, pair, SUBSEP)
    print "layers: note: " table ":" exc[k] ": " pair[1] " no longer includes " pair[2] "; delete that for-now entry"
  }
  if (bad) {
    print "layers: " bad " fault(s). An include against the table: reach the lower layer through an interface it owns,"
    print "layers: or, if the arrow is right, add it to " table " in the same change."
    exit 1
  }
  print "layers: every include follows " table
}'
