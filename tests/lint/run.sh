#!/bin/sh
# The page's script and styles linted and their formatting checked, with the
# tools pinned in package-lock.json (npm ci here installs them); skipped
# (exit 77) where they are not installed.
cd "$(dirname "$0")" || exit 1
if [ ! -x node_modules/.bin/eslint ] || [ ! -x node_modules/.bin/prettier ]; then
  echo "SKIPPED: the linters are not installed (npm ci in tests/lint)"
  exit 77
fi
exec npm run --silent lint
