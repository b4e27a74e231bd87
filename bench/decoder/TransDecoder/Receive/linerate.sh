#!/usr/bin/env bash
# End-to-end receive benchmark over loopback, run by hand (never by ctest):
#   bench/decoder/TransDecoder/Receive/linerate.sh [build dir] [rates...]
# orvel-streamsender -> orvel-lossrelay -> orvel-decoder (normal mode, null outputs) at each rate
# (Mbit/s; default 50 100 250 500), clear and AES-256, 0/2/5 % random loss, erasure FEC of 10 %
# (groups of 200 + 20); then the same link carried by SRT (srt-live-transmit caller -> loss relay
# with its return path -> listener -> the decoder) at 250 Mbit/s. Per run: packets sent, packets
# lost after repair and restored (the decoder's statistics line), the kernel's drops on its socket,
# and the decoder's CPU time per Mbit/s. Every process is bounded in time; loopback only.
set -euo pipefail
build=$(realpath "${1:-build}")
shift || true
rates=("${@:-50 100 250 500}")
read -r -a rates <<< "${rates[*]}"
secs=${ORVEL_BENCH_SECONDS:-8}
dec=$build/decoder/TransDecoder/App/orvel-decoder
snd=$build/tests/tools/streamsender/orvel-streamsender
rly=$build/tests/tools/lossrelay/orvel-lossrelay
for p in "$dec" "$snd" "$rly"; do [ -x "$p" ] || { echo "missing $p (build it first)" >&2; exit 1; }; done
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
hz=$(getconf CLK_TCK)
pass=HarborKitePlanet  # the decoder's key when its profile stores none

cat > "$work/decoder.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<root>
 <DA_4Z_OROZUZA ResW="1920" ResH="1080" StreamRate="50000" StreamLaced="0" StreamStereo="0" StreamBits="8" ColorSpace="1" StreamMode="0" StreamSpace="1" StreamRange="1" StreamEotf="0" OrgW="1920" OrgH="1080" OrgSpace="1" OrgMode="0" StandbyDelayTimeSec="2"/>
</root>
XML

ticks() { [ -r "/proc/$1/stat" ] && awk '{print $14+$15}' "/proc/$1/stat" || echo 0; }
# drops the kernel counted on the UDP socket of a local port
drops() { awk -v p="$(printf '%04X' "$1")" 'NR>1 { split($2,a,":"); if (a[2]==p) d+=$NF } END {print d+0}' /proc/net/udp; }
free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# run NAME RATE LOSS ENCRYPT(0/1) SRT(0/1)
run() {
  local name=$1 rate=$2 loss=$3 enc=$4 srt=$5
  local dport rport sport lport log=$work/$name.log
  dport=$(free_port); rport=$(free_port); sport=$(free_port); lport=$(free_port)
  cp "$work/decoder.xml" "$work/$name.xml"
  "$dec" -xml "$work/$name.xml" -p "$dport" -pulltest $((3 * secs + 20)) > "$log" 2>&1 < /dev/null &
  local dpid=$! rpid spids=() to=$rport
  sleep 2
  if [ "$srt" = 1 ]; then
    # receiving side: listener -> the decoder; sending side: caller through the relay
    timeout $((3 * secs + 15)) srt-live-transmit -q -loglevel:fatal "srt://:$lport?mode=listener&latency=120&rcvbuf=64000000" "udp://127.0.0.1:$dport?sndbuf=8000000" &
    spids+=($!)
    "$rly" --listen "$rport" --to "$lport" --loss "$loss" --seed 7 --return --seconds $((3 * secs + 15)) > "$work/$name.relay" &
    rpid=$!
    timeout $((3 * secs + 15)) srt-live-transmit -q -loglevel:fatal "udp://127.0.0.1:$sport?rcvbuf=8000000" "srt://127.0.0.1:$rport?mode=caller&latency=120&maxbw=-1&sndbuf=64000000" &
    spids+=($!)
    to=$sport
    sleep 1
  else
    "$rly" --listen "$rport" --to "$dport" --loss "$loss" --seed 7 --seconds $((3 * secs + 15)) > "$work/$name.relay" &
    rpid=$!
  fi
  sleep 0.3
  local t0 d0 s0=0 p
  t0=$(ticks $dpid); d0=$(drops "$dport")
  for p in "${spids[@]}"; do for c in $(pgrep -P "$p"); do s0=$((s0 + $(ticks "$c"))); done; done
  local kbps=$((rate * 1000)); [ $kbps -gt 65535 ] && kbps=65535  # a 16-bit tag
  local args=(--to "127.0.0.1:$to" --fps 50 --bitrate $kbps --frame-bytes $((rate * 1000000 / 8 / 50)) --rate $((rate * 1000 * 5 / 4)) --seconds "$secs" --packet-size 1400)
  [ "$srt" = 1 ] || args+=(--fec ers 200 20 1)
  [ "$enc" = 1 ] && args+=(--encrypt 3 "$pass")
  local sent
  sent=$("$snd" "${args[@]}" 2>&1 | grep -E '^sent' || true)
  sleep 1.5
  local t1 d1 s1=0
  t1=$(ticks $dpid); d1=$(drops "$dport")
  for p in "${spids[@]}"; do for c in $(pgrep -P "$p"); do s1=$((s1 + $(ticks "$c"))); done; done
  kill -INT $dpid 2>/dev/null || true
  wait $dpid 2>/dev/null || true
  kill "$rpid" 2>/dev/null || true
  wait "$rpid" 2>/dev/null || true
  for p in "${spids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  local pkts stat lost restored cpu srtcpu
  pkts=$(sed -nE 's/^sent ([0-9]+) packets.*/\1/p' <<< "$sent")
  stat=$(grep -oE '\[L=[0-9]+ R=[0-9]+\]' "$log" | tail -1)
  lost=$(sed -nE 's/\[L=([0-9]+) R=.*/\1/p' <<< "$stat"); restored=$(sed -nE 's/.*R=([0-9]+)\]/\1/p' <<< "$stat")
  cpu=$(awk -v t=$((t1 - t0)) -v hz="$hz" -v s="$secs" -v r="$rate" 'BEGIN {printf "%.1f%% core, %.2f ms/Mbit", 100*t/hz/s, 1000*t/hz/(s*r)}')
  srtcpu=$(awk -v t=$((s1 - s0)) -v hz="$hz" -v s="$secs" 'BEGIN {printf "%.1f%%", 100*t/hz/s}')
  printf '%-18s sent %7s pkts; after repair lost %6s (%s) restored %6s; kernel drops %5s; decoder %s%s; %s\n' \
    "$name" "${pkts:-?}" "${lost:-?}" "$(awk -v l="${lost:-0}" -v p="${pkts:-1}" 'BEGIN {printf "%.3f%%", 100*l/p}')" \
    "${restored:-?}" "$((d1 - d0))" "$cpu" "$([ "$srt" = 1 ] && echo ", srt pair $srtcpu core")" \
    "$(tr -d '\n' < "$work/$name.relay" 2>/dev/null)"
}

for rate in "${rates[@]}"; do
  for enc in 0 1; do
    for loss in 0 0.02 0.05; do
      run "r${rate}_$([ $enc = 1 ] && echo aes || echo clr)_l$loss" "$rate" "$loss" "$enc" 0
    done
  done
done
if command -v srt-live-transmit >/dev/null; then
  for loss in 0 0.02 0.05; do
    run "srt_r250_l$loss" 250 "$loss" 0 1
  done
else
  echo "srt-live-transmit not installed (Debian package srt-tools): SRT runs skipped" >&2
fi
