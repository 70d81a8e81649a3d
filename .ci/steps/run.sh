#!/usr/bin/env bash
# tools/run as a newcomer meets it: on a fresh clone of the committed state,
# with GoogleTest hidden (its headers, libraries and CMake files masked in a
# mount namespace of this step; where one cannot be made, GoogleTest stays in
# view and the build must still not look for it), it builds the converter
# alone and starts it with the examples at hand.  The worked example's answers
# are piped in; the CLS file must be the worked example's.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git clone -q "$root" "$scratch/ranvek"

hide_googletest='
  for path in /usr/include/gtest /usr/include/gmock /usr/lib/*/cmake/GTest; do
    [[ -d $path ]] && mount -t tmpfs none "$path"
  done
  for path in /usr/lib/*/libgtest*.a /usr/lib/*/libgmock*.a; do
    [[ -e $path ]] && mount --bind /dev/null "$path"
  done
  [[ ! -e /usr/include/gtest/gtest.h ]]'
run='cd "$1" && LC_ALL=C.UTF-8 tools/run < examples/DET.answers > "$2/out"'
start=$SECONDS
if unshare -m true 2>/dev/null; then
  unshare -m bash -euo pipefail -c "$hide_googletest; $run" run "$scratch/ranvek" "$scratch"
  echo "run: GoogleTest hidden"
else
  bash -euo pipefail -c "$run" run "$scratch/ranvek" "$scratch"
  echo "run: no mount namespace here, GoogleTest not hidden"
fi
echo "run: fresh clone to the end of the worked example in $((SECONDS - start)) s"

fail() { echo "run: $1"; cat -v "$scratch/out"; exit 1; }
grep -q GTest "$scratch/ranvek/build/run/CMakeCache.txt" && fail "the build looked for GoogleTest"
out=$(iconv -f CP866 -t UTF-8 < <(sed -n '/Запуск ranvek/,$p' "$scratch/out"))
grep -q '^Сборка ranvek' "$scratch/out" || fail "no 'Сборка' before the build"
grep -q 'ВВЕДИТЕ ИМЯ ВХОДНОГО ФАЙЛА' <<<"$out" || fail "the name question never came"
grep -q 'Файл  DET.cls  записан на диск!' <<<"$out" || fail "no completion message"
cmp "$scratch/ranvek/build/try/DET.cls" tests/e2e/cases/ranvek/worked-example/expected/DET.cls \
  || fail "DET.cls is not the worked example's"
echo "run: ok"
