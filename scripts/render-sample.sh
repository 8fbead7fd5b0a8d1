#!/usr/bin/env bash
# Installs what the project needs, builds the pagivo program, renders the sample document into
# out/sample.png and A4 pages out/sample.pdf and runs the sample report into out/catalogue.pdf.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target pagivo
mkdir -p out
./build/pagivo render examples/sample.html -w 800 -o out/sample.png
# HTML into A4 pages (the main use): cut between lines, links live, headings as bookmarks.
./build/pagivo render examples/sample.html -o out/sample.pdf
./build/pagivo report examples/report/catalogue.xml -o out/catalogue.pdf
echo "Rendered out/sample.png, out/sample.pdf and out/catalogue.pdf"
