#!/usr/bin/env bash
# The benchmarks build and run: the micro-benchmarks once each, briefly, and
# the whole-program benchmarks (the converter, the viewer) on a small generated
# program.  No figure is
# checked here; the figures are taken on a quiet machine (docs/performance.md).
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! dpkg -s libbenchmark-dev >/dev/null 2>&1; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends libbenchmark-dev
fi

cmake --preset bench
cmake --build --preset bench
build/bench/bench/ranvek_micro_bench --benchmark_min_time=0.01
python3 bench/convert_bench.py --blocks 1000 --runs 1
python3 bench/view_bench.py --blocks 1000 --runs 1
