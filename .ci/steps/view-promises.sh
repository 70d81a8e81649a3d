#!/usr/bin/env bash
# The viewer's promises when its writing fails or it is stopped, the read
# error of the second pass included: installs strace (which makes that error)
# where it is missing, so that this part runs here instead of being skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v strace >/dev/null 2>&1; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends strace
fi

cmake --preset default
cmake --build --preset default --target ranvek-view
python3 tests/view/promises_test.py --bin-dir build/default
echo "view-promises: the picture stays whole"
