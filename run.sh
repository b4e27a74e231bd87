#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: the decoder plays a short stream made by the
# project's own test writer and sender over loopback and exits. Arguments run the decoder with
# them instead (e.g. ./run.sh -h, ./run.sh -pulltest 10, ./run.sh -file build-run/demo.zolt3).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
orvel_install_deps
cmake -G Ninja -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TEST_SEAMS=OFF -DORVEL_BENCH=OFF
cmake --build build-run -j "$(nproc)" --target orvel-decoder orvel-streamsender
sender=build-run/tests/tools/streamsender/orvel-streamsender
# a recorded demo stream for -file: 10 seconds of writer-made frames with PCM audio and XOR FEC
recorded=build-run/demo.zolt3
[ -s "$recorded" ] || "$sender" --zolt3 -1 --slices 2 --fps 25 --pcm --seconds 10 --fec xor 10 1 1 \
  --write "$recorded" >/dev/null
if [ "$#" -gt 0 ]; then
  cat >&2 <<'TEXT'

Starting orvel-decoder with your arguments. It logs to this terminal; "q" and Return (or Ctrl-C)
end it in order. It listens on UDP port 1770 unless told otherwise (-p PORT); send it a stream
from a second terminal:
  build-run/tests/tools/streamsender/orvel-streamsender --zolt3 -1 --pcm --seconds 10
Play the recorded demo stream instead of the network: ./run.sh -file build-run/demo.zolt3
Record every stream received: ./run.sh -save FOLDER

TEXT
  exec build-run/decoder/TransDecoder/App/orvel-decoder "$@"
fi

# No arguments: the demo. The decoder plays a short stream that the project's own test writer and
# sender make over loopback, on the null outputs, then exits; its status lines are shown as it runs.
demo=build-run/demo
mkdir -p "$demo"
port=${ORVEL_DEMO_PORT:-17700}
cat >&2 <<TEXT

Demo: orvel-decoder listens on UDP port $port (settings in $demo/decoder.xml, full log in
$demo/decoder.log); orvel-streamsender sends it 8 seconds of 1080p25 ZOLT3 frames made by the
test writer, with PCM audio. The decoder shows them on its null outputs, prints its status line
every second (frames received, decoded, shown, dropped), shows the standby banner when the stream
ends and exits after 16 seconds. ./run.sh -h lists the decoder's options; ./run.sh ARGS runs the
decoder with them (./run.sh -file $recorded plays a recorded stream).

TEXT
rm -f "$demo/decoder.log"
if [ ! -f "$demo/decoder.xml" ]; then
  # the demo stream's format (as a first stream would leave it, so its start needs no pipeline
  # restart) and the standby banner 2 s after the stream ends (10 s by default)
  cat > "$demo/decoder.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<root>
 <DA_4Z_OROZUZA ResW="1920" ResH="1080" StreamRate="25000" StreamLaced="0" StreamStereo="0" StreamBits="8" ColorSpace="1" StreamMode="0" StreamSpace="1" StreamRange="1" StreamEotf="0" OrgW="1920" OrgH="1080" OrgSpace="1" OrgMode="0" StandbyDelayTimeSec="2"/>
</root>
XML
fi
build-run/decoder/TransDecoder/App/orvel-decoder -xml "$demo/decoder.xml" -p "$port" -pulltest 16 \
  > "$demo/decoder.log" 2>&1 < /dev/null &
decoder=$!
trap 'kill "$decoder" 2>/dev/null || true' EXIT
tail -n +1 -F "$demo/decoder.log" 2>/dev/null | grep --line-buffered -E "FRAMES:|REBUFFER DONE|Set Banner|START NEW STREAM|Main LOOP" &
shower=$!
sleep 2
"$sender" --to "127.0.0.1:$port" --zolt3 -1 --slices 2 --fps 25 --seconds 8 --pcm
status=0
wait "$decoder" || status=$?
trap - EXIT
sleep 0.5
kill "$shower" 2>/dev/null || true
wait "$shower" 2>/dev/null || true
echo "orvel-decoder exited with status $status" >&2
exit "$status"
