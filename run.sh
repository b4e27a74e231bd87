#!/usr/bin/env bash
# Installs what is missing, builds, and runs the decoder's main loop (stop it with Ctrl-C).
# Arguments are passed to orvel-decoder (e.g. ./run.sh -pulltest 10, ./run.sh -h).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orvel_install_deps
cmake -G Ninja -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TEST_SEAMS=OFF -DORVEL_BENCH=OFF
cmake --build build-run -j "$(nproc)" --target orvel-decoder orvel-streamsender
# a recorded demo stream for -file: 10 seconds of the test stream with XOR FEC
demo=build-run/demo.zolt3
[ -s "$demo" ] || build-run/tests/tools/streamsender/orvel-streamsender --seconds 10 --fec xor 10 1 1 \
  --write "$demo" >/dev/null
cat >&2 <<'TEXT'

Starting orvel-decoder. It logs to this terminal and keeps its settings in
  $HOME/Library/Application Support/Quillmark/VoltaneUI/decoder.xml   (option -xml FILE for another)
It starts its services (CPU control, worker pools, the 1 ms timer) and, with no output opened
yet, listens for a stream on UDP port 1770 (option -p PORT for another), orders and repairs it and
assembles its frames. Its main loop wakes every 100 ms and restarts the pipeline on request.
Send it a test stream from a second terminal (10 seconds at 50 frames a second):
  build-run/tests/tools/streamsender/orvel-streamsender --seconds 10
Receive-only check: ./run.sh -test 10 5   ends with "SUCCESS" when a stream arrives in time.
Play the recorded demo stream instead of the network: ./run.sh -file build-run/demo.zolt3
Record every stream received: ./run.sh -save FOLDER
Options: ./run.sh -h. Press Ctrl-C once for an orderly exit, twice to end it at once.

TEXT
exec build-run/decoder/TransDecoder/App/orvel-decoder "$@"
