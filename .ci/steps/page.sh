#!/usr/bin/env bash
# The page of ranvek-view --html in a real browser: installs Debian's chromium
# where it is missing, so that the browser test runs here instead of being
# skipped; then the page's script linted with the tools pinned in
# tests/lint/package-lock.json (Debian's nodejs and npm, the npm registry).
set -euo pipefail
cd "$(dirname "$0")/../.."

missing=()
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake --preset default
cmake --build --preset default --target ranvek-view
python3 tests/view/page_test.py --bin-dir build/default
echo "page: the page works in chromium"
(cd tests/lint && npm ci --no-audit --no-fund --loglevel=error)
sh tests/lint/run.sh
echo "page: the page's script and styles pass the linters"
