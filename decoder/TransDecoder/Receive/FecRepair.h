// The stream's FEC layout and the repair of losses in the oldest part of the receive buffer. The
// repair runs on the extracting thread with the receive lock held; repaired packets go into the
// buffer like late arrivals.
#pragma once
#include <cstddef>

extern int FEC_P_Enable;   // 0 off, 1 XOR, 2 erasure
extern int FEC_Distance;   // data packets per group
extern int FEC_Packets;    // FEC packets per group
extern int FEC_Shuffle;    // groups interleaved
extern int FEC_Block;      // distance + packets, 0 when off
extern int FEC_BUFF;       // packets held back for FEC
extern int No_Need_To_RestoreSeq;  // first sequence number of the last group done with, -1 none

// The layout comes from the network: the window it asks for is held to this many packets.
constexpr int kFecBuffMax = 16384;

// Stores a layout (corrected where it cannot work); true when FEC_BUFF grew.
bool ApplySettingsFEC(int type, int distance, int packets, int shuffle);
// Once per process: the field tables and an empty collection.
void FEC_Transport_Init();
// Empties the erasure collection; with XOR FEC the FEC packet count becomes 1.
void FEC_Reset();
// Before each extraction while FEC is on: finds the first gap among the oldest FEC block of
// packets and tries a repair with the first FEC packet after it.
void FEC_TriggerScan();
// Repair attempts with the FEC packet at position; true when a packet was put back.
bool CheckPerformFEC_XOR(size_t position);
bool CheckPerformFEC_ERS(size_t position, size_t limit);
