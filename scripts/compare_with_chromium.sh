#!/bin/bash
# Renders HTML documents with pagivo and with headless Chromium at the same size and prints,
# for each, how many pixels differ (ImageMagick's absolute error count with a 10% colour fuzz)
# and their share of the picture, and the root mean square error of all pixels (0 to 1). Writes DOC.pagivo.png, DOC.chromium.png, DOC.diff.png and
# DOC.both.png (side by side) into OUTDIR.
#
#   scripts/compare_with_chromium.sh OUTDIR WIDTH HEIGHT DOC.html...
#
# Needs build/pagivo, chromium and ImageMagick (compare, convert).
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: $0 OUTDIR WIDTH HEIGHT DOC.html..." >&2
  exit 2
fi
OUT=$1 W=$2 H=$3
shift 3
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PAGIVO=${PAGIVO:-$ROOT/build/pagivo}
mkdir -p "$OUT"
printf '%-28s %10s %8s %8s\n' document differing share rmse
for DOC in "$@"; do
  NAME=$(basename "$DOC" .html)
  ABS=$(cd "$(dirname "$DOC")" && pwd)/$(basename "$DOC")
  "$PAGIVO" render "$ABS" -o "$OUT/$NAME.raw.png" -w "$W" --height "$H"
  convert "$OUT/$NAME.raw.png" -background white -extent "${W}x${H}" -alpha off "$OUT/$NAME.pagivo.png"
  rm -f "$OUT/$NAME.raw.png"
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
    --window-size="$W,$H" --screenshot="$OUT/$NAME.chromium.png" "file://$ABS" >/dev/null 2>&1
  convert "$OUT/$NAME.chromium.png" -alpha off "$OUT/$NAME.chromium.png"
  AE=$(compare -metric AE -fuzz 10% "$OUT/$NAME.pagivo.png" "$OUT/$NAME.chromium.png" \
         "$OUT/$NAME.diff.png" 2>&1 >/dev/null || true)
  RMSE=$(compare -metric RMSE "$OUT/$NAME.pagivo.png" "$OUT/$NAME.chromium.png" null: 2>&1 |
         sed -n 's/.*(\(.*\)).*/\1/p' || true)
  convert "$OUT/$NAME.pagivo.png" "$OUT/$NAME.chromium.png" +append "$OUT/$NAME.both.png"
  awk -v n="$NAME" -v ae="$AE" -v t=$((W * H)) -v r="$RMSE" \
    'BEGIN { printf "%-28s %10d %7.2f%% %8.4f\n", n, ae, 100 * ae / t, r }'
done
