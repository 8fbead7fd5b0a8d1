#!/usr/bin/env python3
"""Writes the long documents the whole-process benchmarks run on, into FOLDER:
article.html (about SIZE_KB kilobytes of headings and paragraphs), table.html (ROWS rows of a
bordered table) and, for each, a report template (article.xml, table.xml) with one HTML object
that loads the file onto A4 pages."""
import sys

folder = sys.argv[1]
size_kb = int(sys.argv[2]) if len(sys.argv) > 2 else 1024
rows = int(sys.argv[3]) if len(sys.argv) > 3 else 5000

words = ("the report engine lays every paragraph out once and paints each page from the same "
         "laid out copy so that long documents cost what their pages hold").split()

parts = ["<html><head><title>Article</title><style>body{font-family:serif}"
         "h2{color:#224}p{text-align:justify}</style></head><body>"]
size, n = 0, 0
while size < size_kb * 1024:
    n += 1
    if n % 12 == 1:
        parts.append("<h2>Section %d</h2>" % (n // 12 + 1))
    text = " ".join(words[(n * 7 + i) % len(words)] for i in range(90))
    parts.append("<p>Paragraph %d: %s.</p>\n" % (n, text))
    size += len(parts[-1])
parts.append("</body></html>")
with open(folder + "/article.html", "w") as f:
    f.write("".join(parts))

t = ["<html><body><table border='1' cellspacing='0' cellpadding='2' width='100%'>"
     "<tr><th>Id</th><th>Name</th><th>Quantity</th><th>Price</th><th>Note</th></tr>\n"]
for r in range(1, rows + 1):
    t.append("<tr><td>%d</td><td>Item %d</td><td>%d</td><td>%d.%02d</td><td>%s</td></tr>\n"
             % (r, r, r * 7 % 100, r * 13 % 1000, r % 100, " ".join(words[r % 20:r % 20 + 5])))
t.append("</table></body></html>")
with open(folder + "/table.html", "w") as f:
    f.write("".join(t))

for name in ("article", "table"):
    with open(folder + "/" + name + ".xml", "w") as f:
        f.write("<report><page width='794' height='1123' margin='38'>"
                "<band type='ReportTitle' height='10' stretch='true'>"
                "<object class='TnzoHtmlView' name='Doc' width='718' height='10' "
                "AllowExpressions='false'><html src='%s.html'/></object></band></page></report>"
                % name)
