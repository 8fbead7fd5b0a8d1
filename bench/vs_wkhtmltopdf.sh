#!/usr/bin/env bash
# Turns a generated 1 MB article and a 5000-row table into A4 pages with `pagivo report` (a
# template with one HTML object over the file) and with wkhtmltopdf, side by side: whole
# processes, the median of RUNS runs each, and the ratio of the wall times.
#
#   bash bench/vs_wkhtmltopdf.sh [PAGIVO] [RUNS]
#
# PAGIVO defaults to build/pagivo. PAGIVO_LAYOUT_REUSE=0 in the environment runs the engine
# without its kept layouts, for comparison.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pagivo=${1:-$here/../build/pagivo}
runs=${2:-3}
command -v wkhtmltopdf >/dev/null || { echo "wkhtmltopdf is not installed" >&2; exit 1; }
[ -x "$pagivo" ] || { echo "no pagivo program at $pagivo" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_long_documents.py" "$work" 1024 5000

# The median wall time in seconds of RUNS runs of the command.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]}'
}

printf '%-8s %10s %12s %8s %8s\n' document pagivo_s wkhtmltopdf_s ratio pages
for doc in article table; do
  p=$(median "$pagivo" report "$work/$doc.xml" -o "$work/$doc-pagivo.pdf")
  w=$(median wkhtmltopdf -q -s A4 "$work/$doc.html" "$work/$doc-wk.pdf")
  pages=$(pdfinfo "$work/$doc-pagivo.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
  printf '%-8s %10s %12s %8.3f %8s\n' "$doc" "$p" "$w" "$(echo "$p / $w" | bc -l)" "${pages:-?}"
done
