#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through ctest:
#   main  - optimised build, warnings as errors, all tests; then every test program once as a whole,
#           its tests shuffled (the seed is printed; GTEST_RANDOM_SEED=N ./test.sh main repeats it)
#   asan  - AddressSanitizer + UndefinedBehaviorSanitizer build, all tests
#   fuzz  - clang libFuzzer targets: replay each kept corpus, then fuzz briefly
#   tsan  - ThreadSanitizer build, the tests labelled tsan (the worker pools under load)
# ./test.sh runs all stages; ./test.sh main asan runs only those.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orvel_install_deps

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
