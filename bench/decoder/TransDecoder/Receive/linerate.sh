#!/usr/bin/env bash
# End-to-end receive benchmark over loopback, run by hand (never by ctest):
#   bench/decoder/TransDecoder/Receive/linerate.sh [build dir]
# orvel-streamsender (real ZOLT3 frames from the test writer) -> orvel-lossrelay -> orvel-decoder
# (normal mode, null outputs) for four stream sizes (about 50, 100, 250 and 500 Mbit/s nominal),
# clear and AES-256, 0/2/5 % random loss, erasure FEC of 10 % (groups of 100 + 10); then the same
# link carried by SRT at the same 10 % overhead (srt-live-transmit caller -> loss relay with its
# return path -> listener -> the decoder, no FEC; the caller's bandwidth capped at its measured
# input rate + 10 %, which retransmissions share). One line per run:
#   Mbit/s    the rate the decoder measured; "snd< R Mbit/s in T s" when the test sender fell
#             behind real time (its frames took T s, longer than the run): R is the sender's limit
#   lost      packets still lost after repair and restored by FEC (the decoder's statistics line)
#   frm lost  frames that left the receive buffer with a slice missing (the receive stack's counter,
#             read from the process's memory at the end: no line shows it)
#   latency   median over the run of the decoder's own latency line: Overall (stamp of the newest
#             packet received to the frame in play) = the buffer time the stream announces (the test
#             sender's 1 s) + what the receive path adds; NET (data received beyond the extraction
#             window); for SRT also its receive delay (TSBPD) in front of the decoder. A sender behind
#             real time drains the buffer, so its runs' latency is not the stream's
#   drops     the kernel's drops on the decoder's socket
#   cpu       the decoder's CPU (share of a core over the run, ms per Mbit); for SRT the pair's too
#   srt       packets retransmitted, their share of the packets sent, packets SRT dropped as late
# ORVEL_BENCH_SECONDS sets each run's length (default 8), ORVEL_BENCH_ONLY=TEXT keeps only the runs
# whose name holds TEXT, ORVEL_BENCH_SHORT=1 runs only the 50 Mbit/s stream at 5 % loss for 3 s.
# ORVEL_BENCH_KEEP=DIR keeps the logs. Loopback only; every process is bounded.
set -euo pipefail
build=$(realpath "${1:-build}")
short=${ORVEL_BENCH_SHORT:-0}
secs=${ORVEL_BENCH_SECONDS:-$([ "$short" = 1 ] && echo 3 || echo 8)}
dec=$build/decoder/TransDecoder/App/orvel-decoder
snd=$build/tests/tools/streamsender/orvel-streamsender
rly=$build/tests/tools/lossrelay/orvel-lossrelay
for p in "$dec" "$snd" "$rly"; do [ -x "$p" ] || { echo "missing $p (build it first)" >&2; exit 1; }; done
work=$(mktemp -d)
keep=${ORVEL_BENCH_KEEP:-}  # a directory to keep the runs' logs in
trap 'kill $(jobs -p) 2>/dev/null || true; [ -z "$keep" ] || cp -r "$work/." "$keep/"; rm -rf "$work"' EXIT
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
# the receive stack's count of frames that left its buffer incomplete, read from the running decoder
framesloss_at=$(nm "$dec" | awk '$3 == "StatFramesLoss" {print $1}')
frames_lost() {
  [ -n "$framesloss_at" ] || { echo "?"; return; }
  python3 - "$1" "$framesloss_at" "$dec" <<'PY' 2>/dev/null || echo "?"
import os, sys
pid, at, exe = sys.argv[1], int(sys.argv[2], 16), os.path.realpath(sys.argv[3])
base = 0
for line in open(f"/proc/{pid}/maps"):
    f = line.split()
    if len(f) >= 6 and f[5] == exe and int(f[2], 16) == 0:
        base = int(f[0].split("-")[0], 16)  # position-independent: the image's load address
        break
with open(f"/proc/{pid}/mem", "rb") as m:
    m.seek(base + at)
    print(int.from_bytes(m.read(4), "little"))
PY
}
median() { sort -n | awk '{a[NR] = $1} END {if (NR) printf "%.0f", a[int((NR + 1) / 2)]; else printf "?"}'; }
# median of the decoder's latency lines while it played: "Overall NET" in ms
latency() {
  local v
  v=$(sed -nE 's/.*LATENCY: Overall=([0-9.]+) JIT=-?[0-9]+ NET=(-?[0-9]+) .*/\1 \2/p' "$1" | awk '$1 > 0')
  local buf
  buf=$(sed -nE 's/.*BuffTime:([0-9.]+)s.*/\1/p' "$1" | tail -1)
  echo "$(awk '{print $1 * 1000}' <<< "$v" | median) $(awk -v b="${buf:-0}" 'BEGIN {printf "%.0f", b * 1000}') $(awk '{print $2}' <<< "$v" | median)"
}
# a number from the last line of srt-live-transmit's JSON statistics: srtstat FILE SECTION KEY
srtstat() {
  [ -s "$1" ] || { echo "?"; return; }
  tail -n 1 "$1" | python3 -c 'import json, sys; print(json.loads(sys.stdin.read())[sys.argv[1]][sys.argv[2]])' "$2" "$3" 2>/dev/null || echo "?"
}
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
    # statistics about twice a second at the nominal rate (SRT reports every N packets)
    local st=(-s:$((nominal * 1000000 / 8 / 1400 / 2)) -pf:json -f) srtlat=120
    # receiving side: listener -> the decoder; sending side: caller through the relay. maxbw=0 with
    # inputbw=0: the cap follows the measured input rate, plus oheadbw percent for retransmissions;
    # mininputbw (the nominal rate) keeps the cap from starting below the stream while SRT measures
    timeout $((6 * secs + 60)) srt-live-transmit -q -loglevel:fatal "${st[@]}" -statsout:"$work/$name.srtrx" \
      "srt://:$lport?mode=listener&latency=$srtlat&rcvbuf=64000000" "udp://127.0.0.1:$dport?sndbuf=8000000" &
    spids+=($!)
    "$rly" --listen "$rport" --to "$lport" --loss "$loss" --seed 7 --return --seconds $((6 * secs + 60)) > "$work/$name.relay" &
    rpid=$!
    timeout $((6 * secs + 60)) srt-live-transmit -q -loglevel:fatal "${st[@]}" -statsout:"$work/$name.srttx" \
      "udp://127.0.0.1:$sport?rcvbuf=8000000" \
      "srt://127.0.0.1:$rport?mode=caller&latency=$srtlat&maxbw=0&inputbw=0&mininputbw=$((nominal * 1000000 / 8))&oheadbw=10&sndbuf=64000000" &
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
  sleep 2  # the receive buffer (about 1 s) and SRT's delay run out
  local t1 d1 s1=0 flost
  t1=$(ticks $dpid); d1=$(drops "$dport"); wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
  for p in "${spids[@]}"; do for c in $(pgrep -P "$p"); do s1=$((s1 + $(ticks "$c"))); done; done
  flost=$(frames_lost $dpid)
  kill -INT $dpid 2>/dev/null || true
  wait $dpid 2>/dev/null || true
  kill "$rpid" 2>/dev/null || true
  wait "$rpid" 2>/dev/null || true
  for p in "${spids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  local frames bytes ms recv mbps stat lost restored cpu lat limited srtcols=""
  frames=$(sed -nE 's/.* ([0-9]+) frames in.*/\1/p' <<< "$sent"); bytes=$(sed -nE 's/.* ([0-9]+) bytes.*/\1/p' <<< "$sent")
  ms=$(sed -nE 's/.* in ([0-9]+) ms.*/\1/p' <<< "$sent")
  limited=$(awk -v m="${ms:-0}" -v s="$secs" -v b="${bytes:-0}" \
    'BEGIN {if (m > s * 1000 * 1.03) printf "snd< %.0f Mbit/s in %.1f s", b * 8 / m / 1000, m / 1000}')
  recv=$(grep -oE 'FRAMES: received [0-9]+' "$log" | tail -1 | awk '{print $3}')
  mbps=$(grep -oE '\|[0-9.]+ Mbps\|' "$log" | tr -d '|' | awk '{if ($1 > m) m = $1} END {printf "%.0f", m}')
  stat=$(grep -oE '\[L=[0-9]+ R=[0-9]+\]' "$log" | tail -1)
  lost=$(sed -nE 's/\[L=([0-9]+) R=.*/\1/p' <<< "$stat"); restored=$(sed -nE 's/.*R=([0-9]+)\]/\1/p' <<< "$stat")
  lat=$(latency "$log")
  cpu=$(awk -v t=$((t1 - t0)) -v hz="$hz" -v b="${bytes:-0}" -v w="$wall" \
    'BEGIN {printf "%5.1f%% %5.2f", 100*t/hz/w, b ? 1000*t/hz/(b*8/1e6) : 0}')
  if [ "$srt" = 1 ]; then
    local retr sentp late tsbpd
    retr=$(srtstat "$work/$name.srttx" send packetsRetransmitted); sentp=$(srtstat "$work/$name.srttx" send packets)
    late=$(srtstat "$work/$name.srtrx" recv packetsDropped); tsbpd=$(srtstat "$work/$name.srtrx" recv msTsbPdDelay)
    srtcols=$(awk -v t=$((s1 - s0)) -v hz="$hz" -v w="$wall" -v b="${bytes:-0}" -v r="$retr" -v p="$sentp" \
      -v l="$late" -v d="$tsbpd" 'BEGIN {printf " | srt +%sms, retr %s (%.1f%%), late-dropped %s, cpu %.1f%% %.2f ms/Mbit",
        d, r, (p > 0 ? 100 * r / p : 0), l, 100*t/hz/w, b ? 1000*t/hz/(b*8/1e6) : 0}')
  fi
  printf '%-17s %4s fr, %4s taken | %4s Mbit/s %s | lost %5s restored %5s | frm lost %4s | latency %5s (buffer %4s) NET %4s ms | drops %4s | cpu %s ms/Mbit%s | %s\n' \
    "$name" "${frames:-?}" "${recv:-?}" "${mbps:-?}" "$limited" "${lost:-?}" "${restored:-?}" "$flost" \
    ${lat} "$((d1 - d0))" "$cpu" "$srtcols" "$(tr -d '\n' < "$work/$name.relay" 2>/dev/null)"
}

if [ "$short" = 1 ]; then
  sizes=("${sizes[0]}"); losses=(0.05)
else
  losses=(0 0.02 0.05)
fi
for size in "${sizes[@]}"; do
  for enc in 0 1; do
    for loss in "${losses[@]}"; do
      run "r${size%% *}_$([ $enc = 1 ] && echo aes || echo clr)_l$loss" "$size" "$loss" "$enc" 0
    done
  done
done
if command -v srt-live-transmit >/dev/null; then
  for size in "${sizes[@]:0:3}"; do  # the 500 stream outruns the test sender anyway
    for loss in "${losses[@]}"; do
      run "srt_r${size%% *}_l$loss" "$size" "$loss" 0 1
    done
  done
else
  echo "srt-live-transmit not installed (Debian package srt-tools): SRT runs skipped" >&2
fi
