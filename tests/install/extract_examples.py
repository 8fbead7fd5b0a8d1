#!/usr/bin/env python3
"""Writes the code blocks of a Markdown file that start with a "file: PATH" comment into
PATH under a folder, so the documentation's examples can be built as they stand."""
import os
import re
import sys

source, folder = sys.argv[1], sys.argv[2]
text = open(source, encoding="utf-8").read()
count = 0
for block in re.findall(r"^```[a-z+]*\n(.*?)^```", text, re.S | re.M):
    first = block.split("\n", 1)[0]
    m = re.match(r"^\s*(?://|#|/\*)\s*file:\s*(\S+)", first)
    if not m:
        continue
    path = os.path.join(folder, m.group(1))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(block)
    count += 1
if count == 0:
    sys.exit("no examples found in " + source)
print("%d examples" % count)
