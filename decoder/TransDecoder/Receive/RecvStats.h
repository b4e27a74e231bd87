// The receive-stack counters and the periodic statistics pass that turns them into rates, the
// statistics lines of the log and the front panel. The counters and the four times are guarded by
// the receive lock (RecvCS). The per-path statistics are in PathStats.h.
#pragma once
#include <cstdint>

extern uint64_t StatTBytesIn;       // every packet handed to the receive stack, any stream
extern uint64_t StatVBytesIn;       // payload bytes of the video class inserted
extern uint32_t StatVPacksIn;
extern uint64_t StatABytesIn;       // payload bytes of the audio class inserted
extern uint64_t StatFBytesIn;       // payload bytes of FEC packets inserted
extern uint32_t StatFPacksIn;
extern uint64_t StatTotalBytesRecv; // payload bytes inserted over the process life
extern uint32_t StatPacketsLoss;    // sequence gaps met on extraction
extern uint32_t StatPacketsRestored;
extern uint32_t StatFramesLoss;
extern uint32_t StatVPacksDec;      // video packets taken into frames
extern uint32_t StatVFrameDec;      // frames finished
extern int32_t StatLastSeqNo;       // last extracted sequence number, -1 none
extern uint32_t StatCurrentBitrate; // Mbit/s (2^20 bits), of the last statistics pass
extern uint32_t StatStreamRunTime;  // seconds since the last ResetStat, of the last pass
// ms: the last reset, the start of the rate window, the last pass, and the stream's last-packet
// time that pass saw.
extern uint32_t StatStartTime, StatLastTime, StatLastTime0, StatLastRecvTime;

// Zeroes the loss, repair and byte counters (not StatTotalBytesRecv), the bit rate and the run
// time; StatLastSeqNo becomes -1 and the four times now.
void ResetStat();
// The statistics pass, run by the frame assembler on every turn: at most once a second, and only
// when a packet of the current stream came since the last one.
void CheckPrintStat();
// The same at a given time (ms of timeGetTime).
void CheckPrintStatAt(uint32_t now);

// Bytes the audio output holds (queued and in the device), for the statistics line; set once at
// start by the stage that owns the audio output. Without it the line shows 0.
using StatsAudioBuffered = long (*)();
void StatsSetAudioBuffered(StatsAudioBuffered handler);
