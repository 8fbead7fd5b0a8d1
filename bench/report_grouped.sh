#!/usr/bin/env bash
# A grouped report with totals over 1,000, 10,000 and 50,000 rows, run as a user runs it
# (`pagivo report ... -o out.pdf`): median wall time of three runs, time per 1,000 rows (flat
# when the time is linear in the rows), peak memory and the pages made.
#   bash bench/report_grouped.sh [build/pagivo]
set -euo pipefail
PAGIVO=${1:-build/pagivo}
PAGIVO=$(realpath "$PAGIVO")
DIR=$(mktemp -d /tmp/pagivo-bench-grouped-XXXXXX)
trap 'rm -rf "$DIR"' EXIT
cat > "$DIR/report.xml" <<'XML'
<report title="Grouped">
  <dataset name="S" type="csv" file="rows.csv"/>
  <page width="794" height="1123" margin="38">
    <band type="PageHeader" height="20"><object class="TnzoText" width="700" height="16">Sales</object></band>
    <band type="ColumnHeader" height="16"><object class="TnzoText" width="700" height="14" Bold="true">Region / item / amount</object></band>
    <band type="GroupHeader" condition="S.region" reprint="true" height="20">
      <object class="TnzoText" width="700" height="16" Bold="true">Region [S.region]: [FormatFloat('#,##0.00', Sum(S.amount))]</object></band>
    <band type="GroupHeader" condition="S.month" height="16">
      <object class="TnzoText" left="20" width="680" height="14">Month [S.month]</object></band>
    <band type="MasterData" name="Rows" dataset="S" height="14">
      <object class="TnzoText" left="40" width="400" height="14">[Line]. [S.item]</object>
      <object class="TnzoText" left="440" width="260" height="14" Alignment="right">[FormatFloat('#,##0.00', S.amount)]</object></band>
    <band type="GroupFooter" height="16">
      <object class="TnzoText" width="700" height="14" Alignment="right">[Count()] rows, [FormatFloat('#,##0.00', Sum(S.amount))]</object></band>
    <band type="GroupFooter" height="18">
      <object class="TnzoText" width="700" height="16" Alignment="right" Bold="true">Region [S.region]: [FormatFloat('#,##0.00', Sum(S.amount))]</object></band>
    <band type="ReportSummary" height="20">
      <object class="TnzoText" width="700" height="16" Bold="true">Total [FormatFloat('#,##0.00', Sum(S.amount, Rows))]</object></band>
    <band type="PageFooter" height="20">
      <object class="TnzoText" width="700" height="16" Alignment="center">Page [Page] of [TotalPages] · page total [FormatFloat('#,##0.00', Sum(S.amount))]</object></band>
  </page>
</report>
XML
printf "%8s %10s %16s %12s %8s\n" rows median_s ms_per_1000_rows peak_MiB pages
for N in 1000 10000 50000; do
  awk -v n="$N" 'BEGIN { print "region,month,item,amount";
    for (i = 0; i < n; i++) printf "R%02d,2026-%02d,Item %d,%.2f\n", int(i * 20 / n), 1 + int(i * 240 / n) % 12, i, (i * 7919 % 100000) / 100 }' \
    > "$DIR/rows.csv"
  times=()
  peak=0
  for run in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$DIR/time" "$PAGIVO" report "$DIR/report.xml" -o "$DIR/out.pdf" -q
    read -r t m < "$DIR/time"
    times+=("$t")
    (( m > peak )) && peak=$m
  done
  median=$(printf "%s\n" "${times[@]}" | sort -n | sed -n 2p)
  pages=$(pdfinfo "$DIR/out.pdf" | awk '/^Pages:/ { print $2 }')
  awk -v n="$N" -v t="$median" -v m="$peak" -v p="$pages" \
    'BEGIN { printf "%8d %10.3f %16.2f %12.1f %8d\n", n, t, t * 1000000 / n, m / 1024, p }'
done
