#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test, then runs each fuzz target
# over its seed corpus (a few seconds; longer fuzzing runs are by hand).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGIVO_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The designer in a real browser (headless chromium driven by playwright-core from npm).
bash tests/browser/run.sh build

if compgen -G "fuzz/*.cpp" >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPAGIVO_FUZZ=ON -DPAGIVO_TESTS=OFF >/dev/null
  targets=()
  for src in fuzz/*.cpp; do targets+=("fuzz_$(basename "$src" .cpp)"); done
  cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus="fuzz/corpus/$name"
    if [ -d "$corpus" ] && [ -n "$(ls -A "$corpus")" ]; then
      echo "fuzz_$name: running its seed corpus"
      "build-fuzz/fuzz_$name" -runs=0 "$corpus" 2>&1 | tail -n 2
    fi
  done
fi
