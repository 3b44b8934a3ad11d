#!/usr/bin/env bash
# Builds and runs every test: once in a normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target briefly; the Debian package is built and
# checked after the normal build. --quick runs the normal build and the package's check only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc)

scripts/build.sh build -DZEL_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"
scripts/package-test.sh

[ $quick -eq 1 ] && exit 0

scripts/build.sh build-asan -DZEL_WERROR=ON -DZEL_SANITIZE=ON -DZEL_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

CC=clang CXX=clang++ scripts/build.sh build-fuzz -DZEL_FUZZ=ON -DZEL_SANITIZE=ON \
  -DZEL_TESTS=OFF -DZEL_BENCH=OFF
for f in build-fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  echo "fuzzing $name for 10 seconds"
  if ! "$f" -max_total_time=10 "$corpus" >build-fuzz/$name.log 2>&1; then
    tail -n 40 build-fuzz/$name.log
    exit 1
  fi
done
