#!/bin/sh
# The long real-time runs of orvel-decoder on the simulated DeckLink card: 10 minutes of
# 1080p59.94 with audio, then 2 minutes of 2160p50. Each run checks the card's records as the
# short ctest case does (no late or dropped frame, pictures, time codes, ancillary packets, the
# tone's timing) and prints its figures ("card: ..."). Usage: bench/decklink_long_runs.sh [build]
set -e
build=${1:-build}
ORVEL_LONG_RUNS=1 exec "$build/tests/decoder/TransDecoder/App/test_decklink_play_process" \
    --gtest_filter='Long/*' --gtest_brief=1
