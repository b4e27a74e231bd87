#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through ctest:
#   main  - optimised build, warnings as errors, all tests; then every test program once as a whole,
#           its tests shuffled (the seed is printed; GTEST_RANDOM_SEED=N ./test.sh main repeats it)
#   asan  - AddressSanitizer + UndefinedBehaviorSanitizer build, all tests
#   fuzz  - clang libFuzzer targets: replay each kept corpus, then fuzz briefly
#   tsan  - ThreadSanitizer build, the tests labelled tsan (the worker pools under load)
# The console's window tests run on a virtual X display (Xvfb) that this script starts.
# ./test.sh runs all stages; ./test.sh main asan runs only those.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orvel_install_deps

# The console's window tests draw on a virtual X display of their own, started once for all stages.
start_xvfb() {
  local numfile
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
  ORVEL_XVFB_PID=$!
  trap 'kill "$ORVEL_XVFB_PID" 2>/dev/null || true' EXIT
  local i
  for i in $(seq 1 200); do
    [ -s "$numfile" ] && break
    kill -0 "$ORVEL_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$numfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$numfile")"
  rm -f "$numfile"
}
start_xvfb

jobs=$(nproc)
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(main asan fuzz tsan)

for stage in "${stages[@]}"; do
  echo "=== $stage ==="
  case "$stage" in
    main)
      cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_WERROR=ON -DORVEL_TEST_SEAMS=ON
      cmake --build build -j "$jobs"
      ctest --test-dir build -j "$jobs" --output-on-failure -LE whole
      seed=${GTEST_RANDOM_SEED:-$((RANDOM % 99999 + 1))}
      echo "--- each test program as a whole, shuffled with seed $seed"
      GTEST_RANDOM_SEED=$seed ctest --test-dir build -j "$jobs" --output-on-failure -L whole
      ;;
    asan)
      cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_BENCH=OFF \
        -DORVEL_SANITIZE="address;undefined" -DORVEL_TEST_SEAMS=ON
      cmake --build build-asan -j "$jobs"
      ctest --test-dir build-asan -j "$jobs" --output-on-failure -LE whole
      ;;
    fuzz)
      CC=clang CXX=clang++ cmake -G Ninja -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_FUZZ=ON
      cmake --build build-fuzz -j "$jobs"
      ctest --test-dir build-fuzz -j "$jobs" -L fuzz --output-on-failure
      ;;
    tsan)
      cmake -G Ninja -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_BENCH=OFF \
        -DORVEL_SANITIZE=thread
      cmake --build build-tsan -j "$jobs"
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build-tsan -j "$jobs" -L tsan --output-on-failure
      ;;
    *)
      echo "unknown stage: $stage" >&2
      exit 2
      ;;
  esac
done
echo "All test stages passed: ${stages[*]}"
