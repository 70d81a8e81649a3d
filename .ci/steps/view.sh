#!/usr/bin/env bash
# The viewer's picture rendered by a real SVG renderer, its pixels checked:
# installs rsvg-convert (librsvg2-bin) where it is missing, so that the render
# test runs here instead of being skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v rsvg-convert >/dev/null 2>&1; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends librsvg2-bin
fi

cmake --preset default
cmake --build --preset default --target ranvek-view
python3 tests/view/render_test.py --bin-dir build/default tests/e2e/cases/ranvek/worked-example/expected/DET.cls
python3 tests/view/cut_render_test.py --bin-dir build/default tests/e2e/cases/ranvek-view/cut-slot/input/SLOT.cls
echo "view: the picture renders as drawn"
