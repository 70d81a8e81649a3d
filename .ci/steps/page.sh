#!/usr/bin/env bash
# The page of ranvek-view --html in a real browser: installs Debian's chromium
# where it is missing, so that the browser test runs here instead of being
# skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v chromium >/dev/null 2>&1; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends chromium
fi

cmake --preset default
cmake --build --preset default --target ranvek-view
python3 tests/view/page_test.py --bin-dir build/default
echo "page: the page works in chromium"
