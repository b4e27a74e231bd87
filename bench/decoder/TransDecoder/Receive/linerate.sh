#!/usr/bin/env bash
# End-to-end receive benchmark over loopback, run by hand (never by ctest):
#   bench/decoder/TransDecoder/Receive/linerate.sh [build dir]
# orvel-streamsender (real ZOLT3 frames from the test writer) -> orvel-lossrelay -> orvel-decoder
# (normal mode, null outputs) for four stream sizes (about 50, 100, 250 and 500 Mbit/s nominal),
# clear and AES-256, 0/2/5 % random loss, erasure FEC of 10 % (groups of 100 + 10); then the same
# link carried by SRT (srt-live-transmit caller -> loss relay with its return path -> listener ->
# the decoder) without FEC. Per run: frames sent and taken by the decoder thread, the rate the
# decoder measured, packets lost after repair and restored (its statistics line), the kernel's
# drops on its socket and the decoder's CPU time per Mbit. The test sender may fall behind real
# time on big frames: the rate column is what arrived. ORVEL_BENCH_SECONDS sets each run's length
# (default 8), ORVEL_BENCH_ONLY=TEXT keeps only the runs whose name holds TEXT. Loopback only; every
# process is bounded.
set -euo pipefail
build=$(realpath "${1:-build}")
secs=${ORVEL_BENCH_SECONDS:-8}
dec=$build/decoder/TransDecoder/App/orvel-decoder
snd=$build/tests/tools/streamsender/orvel-streamsender
rly=$build/tests/tools/lossrelay/orvel-lossrelay
for p in "$dec" "$snd" "$rly"; do [ -x "$p" ] || { echo "missing $p (build it first)" >&2; exit 1; }; done
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)
pass=HarborKitePlanet  # the decoder's key when its profile stores none

# the stream's format stored, as a first stream would leave it: its start needs no restart
profile() {
  cat <<XML
<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<root>
 <DA_4Z_OROZUZA ResW="$1" ResH="$2" StreamRate="$3" StreamLaced="0" StreamStereo="0" StreamBits="8" ColorSpace="1" StreamMode="0" StreamSpace="1" StreamRange="1" StreamEotf="0" OrgW="$1" OrgH="$2" OrgSpace="1" OrgMode="0" StandbyDelayTimeSec="2"/>
</root>
XML
}

ticks() { [ -r "/proc/$1/stat" ] && awk '{print $14+$15}' "/proc/$1/stat" || echo 0; }
# drops the kernel counted on the UDP socket of a local port
drops() { awk -v p="$(printf '%04X' "$1")" 'NR>1 { split($2,a,":"); if (a[2]==p) d+=$NF } END {print d+0}' /proc/net/udp; }
free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# stream sizes: name, width, height, fps, slices, writer quantiser
sizes=("50 1920 1080 25 2 6" "100 1920 1080 50 2 6" "250 3840 2160 50 8 6" "500 3840 2160 100 8 6")

# run NAME SIZE LOSS ENCRYPT(0/1) SRT(0/1)
run() {
  local name=$1 loss=$3 enc=$4 srt=$5 nominal w h fps slices q
  [[ "$name" == *"${ORVEL_BENCH_ONLY:-}"* ]] || return 0  # ORVEL_BENCH_ONLY=srt: only the runs so named
  read -r nominal w h fps slices q <<< "$2"
  local dport rport sport lport log=$work/$name.log
  dport=$(free_port); rport=$(free_port); sport=$(free_port); lport=$(free_port)
  profile "$w" "$h" $((fps * 1000)) > "$work/$name.xml"
  "$dec" -xml "$work/$name.xml" -p "$dport" -pulltest $((6 * secs + 60)) > "$log" 2>&1 < /dev/null &
  local dpid=$! rpid spids=() to=$rport
  sleep 2
  if [ "$srt" = 1 ]; then
    # receiving side: listener -> the decoder; sending side: caller through the relay
    timeout $((6 * secs + 60)) srt-live-transmit -q -loglevel:fatal "srt://:$lport?mode=listener&latency=120&rcvbuf=64000000" "udp://127.0.0.1:$dport?sndbuf=8000000" &
    spids+=($!)
    "$rly" --listen "$rport" --to "$lport" --loss "$loss" --seed 7 --return --seconds $((6 * secs + 60)) > "$work/$name.relay" &
    rpid=$!
    timeout $((6 * secs + 60)) srt-live-transmit -q -loglevel:fatal "udp://127.0.0.1:$sport?rcvbuf=8000000" "srt://127.0.0.1:$rport?mode=caller&latency=120&maxbw=-1&sndbuf=64000000" &
    spids+=($!)
    to=$sport
    sleep 1
  else
    "$rly" --listen "$rport" --to "$dport" --loss "$loss" --seed 7 --seconds $((6 * secs + 60)) > "$work/$name.relay" &
    rpid=$!
  fi
  sleep 0.3
  local t0 d0 s0=0 p c start wall
  t0=$(ticks $dpid); d0=$(drops "$dport"); start=$(date +%s.%N)
  for p in "${spids[@]}"; do for c in $(pgrep -P "$p"); do s0=$((s0 + $(ticks "$c"))); done; done
  local args=(--to "127.0.0.1:$to" --fps "$fps" --size "${w}x$h" --slices "$slices" --zolt3 "$q" --pictures 4
              --seconds "$secs")
  [ "$srt" = 1 ] || args+=(--fec ers 100 10 1)
  [ "$enc" = 1 ] && args+=(--encrypt 3 "$pass")
  local sent
  sent=$("$snd" "${args[@]}" 2>&1 | grep -E '^sent' || true)
  sleep 1.5
  local t1 d1 s1=0
  t1=$(ticks $dpid); d1=$(drops "$dport"); wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
  for p in "${spids[@]}"; do for c in $(pgrep -P "$p"); do s1=$((s1 + $(ticks "$c"))); done; done
  kill -INT $dpid 2>/dev/null || true
  wait $dpid 2>/dev/null || true
  kill "$rpid" 2>/dev/null || true
  wait "$rpid" 2>/dev/null || true
  for p in "${spids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  local frames bytes recv mbps stat lost restored cpu srtcpu
  frames=$(sed -nE 's/.* ([0-9]+) frames in.*/\1/p' <<< "$sent"); bytes=$(sed -nE 's/.* ([0-9]+) bytes.*/\1/p' <<< "$sent")
  recv=$(grep -oE 'FRAMES: received [0-9]+' "$log" | tail -1 | awk '{print $3}')
  mbps=$(grep -oE '\|[0-9.]+ Mbps\|' "$log" | tr -d '|' | awk '{if ($1 > m) m = $1} END {printf "%.0f", m}')
  stat=$(grep -oE '\[L=[0-9]+ R=[0-9]+\]' "$log" | tail -1)
  lost=$(sed -nE 's/\[L=([0-9]+) R=.*/\1/p' <<< "$stat"); restored=$(sed -nE 's/.*R=([0-9]+)\]/\1/p' <<< "$stat")
  cpu=$(awk -v t=$((t1 - t0)) -v hz="$hz" -v b="${bytes:-0}" -v w="$wall" \
    'BEGIN {printf "%.1f%% core, %.2f ms/Mbit", 100*t/hz/w, b ? 1000*t/hz/(b*8/1e6) : 0}')
  srtcpu=$(awk -v t=$((s1 - s0)) -v hz="$hz" -v w="$wall" 'BEGIN {printf "%.1f%%", 100*t/hz/w}')
  printf '%-16s frames %4s taken %4s | %4s Mbit/s | lost after repair %5s restored %5s | kernel drops %4s | decoder %s%s | %s\n' \
    "$name" "${frames:-?}" "${recv:-?}" "${mbps:-?}" "${lost:-?}" "${restored:-?}" "$((d1 - d0))" "$cpu" \
    "$([ "$srt" = 1 ] && echo ", srt pair $srtcpu core")" "$(tr -d '\n' < "$work/$name.relay" 2>/dev/null)"
}

for size in "${sizes[@]}"; do
  for enc in 0 1; do
    for loss in 0 0.02 0.05; do
      run "r${size%% *}_$([ $enc = 1 ] && echo aes || echo clr)_l$loss" "$size" "$loss" "$enc" 0
    done
  done
done
if command -v srt-live-transmit >/dev/null; then
  for loss in 0 0.02 0.05; do
    run "srt_r250_l$loss" "${sizes[2]}" "$loss" 0 1
  done
else
  echo "srt-live-transmit not installed (Debian package srt-tools): SRT runs skipped" >&2
fi
