#!/usr/bin/env bash
# Renders a fixed corpus of HTML documents to PNG with one pagivo binary, so that two builds
# (before and after a change that should not alter output) can be compared byte for byte.
#
#   bash scripts/render-corpus.sh PAGIVO OUTDIR [CSS21_DIR [STRIDE]]
#   diff -r OUTDIR_BEFORE OUTDIR_AFTER && echo same
#
# The corpus: examples/*.html, every .html under tests/data and docs/examples, and every
# STRIDE-th test of CSS21_DIR (default 10; the tests are read where they lie, never copied).
# Each document is rendered in both layout modes as one 800-pixel-wide picture; the example
# documents are also cut into A4 pages (-o 'page-%d.png'), which runs the page splitting.
# Beside each picture a .log keeps the exit code and standard error, so a run that starts
# failing differs too, and a .tree the laid-out tree (dump --tree) of the single pictures. Runs four renders at a time.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 PAGIVO OUTDIR [CSS21_DIR [STRIDE]]" >&2
  exit 2
fi
PAGIVO=$(realpath "$1")
OUT=$2
CSS21=${3:-}
STRIDE=${4:-10}
ROOT=$(cd "$(dirname "$0")/.." && pwd)

mkdir -p "$OUT"
LIST=$(mktemp)
trap 'rm -f "$LIST"' EXIT

{
  find "$ROOT/examples" -maxdepth 1 -name '*.html' | sort | sed 's/^/pages /'
  find "$ROOT/examples" "$ROOT/tests/data" "$ROOT/docs/examples" -name '*.html' 2>/dev/null |
    sort | sed 's/^/one /'
  if [[ -n "$CSS21" ]]; then
    find "$CSS21" -name '*.html' -not -path '*/support/*' | sort | awk -v s="$STRIDE" \
      'NR % s == 1 { print "one " $0 }'
  fi
} >"$LIST"

render() {
  local kind=$1 in=$2 mode name dir
  name=$(printf '%s' "$in" | sed "s|^$ROOT/||; s|^$CSS21/|css21/|; s|/|_|g")
  for mode in described standards; do
    if [[ $kind == pages ]]; then
      dir="$OUT/pages_${mode}_$name"
      mkdir -p "$dir"
      (cd "$(dirname "$in")" &&
        timeout 60 "$PAGIVO" render "$in" --layout "$mode" -o "$dir/page-%d.png") \
        >"$dir.log" 2>&1 && echo "exit 0" >>"$dir.log" || echo "exit $?" >>"$dir.log"
    else
      (cd "$(dirname "$in")" &&
        timeout 60 "$PAGIVO" render "$in" --layout "$mode" -w 800 -o "$OUT/${mode}_$name.png") \
        >"$OUT/${mode}_$name.log" 2>&1 && echo "exit 0" >>"$OUT/${mode}_$name.log" ||
        echo "exit $?" >>"$OUT/${mode}_$name.log"
      (cd "$(dirname "$in")" &&
        timeout 60 "$PAGIVO" dump --tree "$in" --layout "$mode" -w 800) \
        >"$OUT/${mode}_$name.tree" 2>&1 || echo "exit $?" >>"$OUT/${mode}_$name.tree"
    fi
  done
}
export -f render
export PAGIVO OUT CSS21 ROOT

xargs -P 4 -L 1 bash -c 'render "$0" "$1"' <"$LIST"
echo "$(wc -l <"$LIST") documents, $(find "$OUT" -name '*.png' | wc -l) pictures in $OUT"
