#!/usr/bin/env bash
# Installs the Debian packages Pagivo needs to build, test and render.
# Does nothing when every package is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libcairo2-dev libpixman-1-dev libfreetype-dev libfontconfig-dev
  fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei
  libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev
  libssl-dev libpugixml-dev libsqlite3-dev sqlite3 nlohmann-json3-dev locales-all
  libpq-dev postgresql liblua5.4-dev libcpp-httplib-dev zlib1g-dev libzint-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev poppler-utils zbar-tools strace python3
  chromium
)
# Node.js and npm for the browser tests: a machine may already have its own Node.js (with npm
# inside, which conflicts with Debian's npm package), so Debian's are added only when npm is missing.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(nodejs npm); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
