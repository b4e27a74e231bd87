// Automatic jitter: during the first AUTOJITTERTIMEOUT seconds of a stream, the jitter window grows
// to the largest displacement seen (how many held packets an arriving packet went before), with
// per-source averages and peaks logged every 10 seconds. Everything runs under the receive lock.
#pragma once
#include <atomic>
#include <cstdint>

#include "TransDecoder/Receive/PacketQueue.h"

extern int AUTOJITTER;               // on while measuring; from the profile at every stream drop
extern int AUTOJITTERTIMEOUT;        // seconds
extern uint32_t AUTOJITTER_START_TIME;  // ms of the first measured packet, 0 before
extern std::atomic<int> AUTOJITTER_TIME_LEFT;  // seconds
extern int MaxJitterDetected;

// One packet that went into the buffer with displacement held packets after it.
void ProcessAutoJitter(int displacement, const SPacketSlot& slot, bool repaired);
// Stream drop: reads AUTOJITTER and AUTOJITTERTIMEOUT; when on, a new measurement starts with both
// jitter values at 5. Returns AUTOJITTER.
int AutoJitterReload();
