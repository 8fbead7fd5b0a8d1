#!/usr/bin/env bash
# The designer's browser tests: Debian's chromium (headless) driven by playwright-core from the
# npm registry, installed once (pinned, no browser download) into BUILD/browser-node.
#   bash tests/browser/run.sh [BUILD]     (BUILD defaults to ./build; it must hold pagivo)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
# playwright-core 1.62 and later need Node.js 20; Debian bookworm's own Node.js is 18.
if [ "$(node -p 'process.versions.node.split(".")[0]')" -ge 20 ]; then
  version=${PLAYWRIGHT_CORE_VERSION:-1.66.1}
else
  version=${PLAYWRIGHT_CORE_VERSION:-1.61.1}
fi
dir=$build/browser-node
if [ "$(node -p "try { require('$dir/node_modules/playwright-core/package.json').version } catch (e) { '' }")" != "$version" ]; then
  mkdir -p "$dir"
  echo "browser tests: installing playwright-core $version into $dir"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$dir" --no-save --no-audit --no-fund \
    --loglevel=error "playwright-core@$version" >/dev/null
fi
export NODE_PATH=$dir/node_modules
export PAGIVO_BINARY=$build/pagivo
export PAGIVO_EXAMPLES=$here/../../examples/report
exec node --test --test-concurrency=1 "$here"/*.test.cjs
