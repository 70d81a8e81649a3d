#!/usr/bin/env bash
# Each fuzz target for 60 seconds under AddressSanitizer and
# UndefinedBehaviorSanitizer, starting from the committed corpus.  Needs clang
# and its libFuzzer runtime; without clang the step says so and is skipped.
# The conversion and view_command targets work in private folders of their
# own: the corpus is named by its full path.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: SKIPPED, no clang++ on this machine"
  exit 0
fi
if ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends libclang-rt-14-dev
fi

cmake --preset fuzz
cmake --build --preset fuzz

seconds=${RANVEK_FUZZ_SECONDS:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in scan_word conversion view view_command; do
  mkdir -p "$work/$target" "$work/findings-$target"
  echo "== fuzz_$target for $seconds s"
  if ! build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 -max_len=8192 \
       -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$work/findings-$target/" \
       "$work/$target" "$PWD/fuzz/corpus/$target" 2>"$work/$target.log"; then
    status=1
    tail -n 60 "$work/$target.log"
    shopt -s nullglob
    for finding in "$work/findings-$target"/*; do
      echo "finding $(basename "$finding") (base64):"
      base64 "$finding"
    done
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|cov:' "$work/$target.log" | tail -n 3
done
exit $status
