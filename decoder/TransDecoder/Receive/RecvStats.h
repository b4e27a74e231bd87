// The receive-stack counters and the per-path statistics, as the receive buffer feeds them.
// The counters are guarded by the receive lock (RecvCS).
#pragma once
#include <cstddef>
#include <cstdint>

#include "TransDecoder/Receive/NetInput.h"
#include "Transport/QmRtp.h"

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
extern uint32_t StatCurrentBitrate; // Mbit/s

// Zeroes the loss, repair and byte counters (not StatTotalBytesRecv); StatLastSeqNo becomes -1.
void ResetStat();
// Clears the per-path records.
void ResetStatData();
// The periodic statistics pass, run by the frame assembler on every turn.
void CheckPrintStat();
// Every packet with a sender, before the stream check.
void processInterfaces(const NetIpInfo* source, const QM_RTP& header, const uint8_t* payload, size_t length,
                       uint32_t now);
