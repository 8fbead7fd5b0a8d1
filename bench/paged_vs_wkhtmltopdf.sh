#!/usr/bin/env bash
# Whole-process wall time of HTML into A4 PDF pages: pagivo render against wkhtmltopdf, side
# by side, on a 1 MB article and a 5000-row table. Prints the median of 3 runs of each and
# the ratio (pagivo / wkhtmltopdf; below 1 means pagivo is faster).
#   bash bench/paged_vs_wkhtmltopdf.sh [path/to/pagivo]
set -euo pipefail
PAGIVO=${1:-build/pagivo}
RUNS=3
command -v wkhtmltopdf >/dev/null || { echo "wkhtmltopdf is not installed" >&2; exit 1; }
[ -x "$PAGIVO" ] || { echo "no pagivo program at $PAGIVO (build first)" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

python3 - "$WORK" <<'PY'
import random, sys
random.seed(7)
work = sys.argv[1]
words = ("report page line table value width height margin border font colour header "
         "footer print layout document section paragraph text engine").split()
parts = ['<html><head><title>Article</title><style>body{font-family:serif}'
         'h2{border-bottom:1px solid #999}</style></head><body><h1>A long article</h1>']
size = 0
n = 0
while size < 1_000_000:
    n += 1
    if n % 12 == 1:
        parts.append(f'<h2>Part {n // 12 + 1}</h2>')
    p = '<p>' + ' '.join(random.choice(words) for _ in range(120)) + '.</p>'
    parts.append(p)
    size += len(p)
parts.append('</body></html>')
open(f'{work}/article.html', 'w').write('\n'.join(parts))
rows = ''.join(f'<tr><td>{i}</td><td>Item {i}</td><td>{i * 37 % 1000}.{i % 100:02d}</td>'
               f'<td>group {i % 17}</td></tr>\n' for i in range(1, 5001))
open(f'{work}/table.html', 'w').write(
    '<html><body><table border="1" cellspacing="0"><thead><tr><th>No</th><th>Name</th>'
    f'<th>Amount</th><th>Group</th></tr></thead><tbody>{rows}</tbody></table></body></html>')
PY

# The median wall time in seconds of RUNS runs of the command.
median() {
  local times=()
  for _ in $(seq $RUNS); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (RUNS + 1) / 2 ))p"
}

printf '%-10s %12s %14s %8s %8s\n' input pagivo_s wkhtmltopdf_s ratio pages
for doc in article table; do
  p=$(median "$PAGIVO" render "$WORK/$doc.html" --page-size A4 -o "$WORK/$doc-p.pdf")
  w=$(median wkhtmltopdf -q -s A4 "$WORK/$doc.html" "$WORK/$doc-w.pdf")
  pages=$(pdfinfo "$WORK/$doc-p.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
  printf '%-10s %12.3f %14.3f %8.3f %8s\n' "$doc" "$p" "$w" "$(echo "$p / $w" | bc -l)" "$pages"
done
