// STAND-IN until the stream statistics are built: the counters and their reset only; no per-path
// records, no statistics pass.
#include "TransDecoder/Receive/RecvStats.h"

uint64_t StatTBytesIn = 0;
uint64_t StatVBytesIn = 0;
uint32_t StatVPacksIn = 0;
uint64_t StatABytesIn = 0;
uint64_t StatFBytesIn = 0;
uint32_t StatFPacksIn = 0;
uint64_t StatTotalBytesRecv = 0;
uint32_t StatPacketsLoss = 0;
uint32_t StatPacketsRestored = 0;
uint32_t StatFramesLoss = 0;
uint32_t StatVPacksDec = 0;
uint32_t StatVFrameDec = 0;
int32_t StatLastSeqNo = -1;
uint32_t StatCurrentBitrate = 0;

void ResetStat()
{
    StatPacketsLoss = StatPacketsRestored = StatFramesLoss = 0;
    StatVPacksDec = StatVFrameDec = 0;
    StatLastSeqNo = -1;
    StatTBytesIn = StatVBytesIn = StatABytesIn = StatFBytesIn = 0;
    StatVPacksIn = StatFPacksIn = 0;
    StatCurrentBitrate = 0;
}

void ResetStatData() {}

void CheckPrintStat() {}

void processInterfaces(const NetIpInfo*, const QM_RTP&, const uint8_t*, size_t, uint32_t) {}
