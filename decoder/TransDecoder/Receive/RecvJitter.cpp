// The jitter window and the rebuffer gate: how many packets are held back, and when enough has
// been buffered for frames to flow again.
#include <algorithm>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "Common/SysClock.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"

#define NETLOG(level, ...) LogPrint(level, LogTimer(), "NETS", __VA_ARGS__)

int NETWORK_JITTER = 5;
int NETWORK_JITTER2 = 5;
// 0 asks for a rebuffer and 1 means the gate has opened, so StartRebuffer clears it and
// RebufferGate sets it.
std::atomic<int> NeedRebuffer{0};
// False until a gate has opened for the stream; while false, the gate also demands NETWORK_JITTER2
// packets.
bool FirstRebufferAfterCRC = false;
// Clock time at which the current rebuffer began, 0 when none is being timed.
uint32_t PrebufferStartTime = 0;
std::atomic<bool> NeedResyncStream{false};
uint32_t NoDataStart = 0;

namespace {

constexpr int kGateMax = 58882;
constexpr uint32_t kStarvedMs = 1001;

int ClampJitter1(int v) { return std::clamp(v, 0, kJitterMax); }
// Depends on the current NETWORK_JITTER, so that one has to be set first.
int ClampJitter2(int v) { return std::clamp(v, 0, kJitterSumMax - NETWORK_JITTER); }

// Payload bytes of the oldest count packets, summed from the shorter end.
uint64_t OldestBytes(size_t count)
{
    const size_t held = PacketQue.Held();
    uint64_t sum = 0;
    if (count <= held / 2) {
        for (size_t i = 0; i < count; i++)
            sum += uint64_t(PacketQue.At(i)->length);
        return sum;
    }
    for (size_t i = count; i < held; i++)
        sum += uint64_t(PacketQue.At(i)->length);
    // Relies on BytesInPacketBuffer being the sum of the held lengths and on count not exceeding
    // held. For 8 of 10 packets only the two newest are added up and subtracted.
    return BytesInPacketBuffer - sum;
}

void LogLatency(const char* when, size_t j)
{
    NETLOG(3, "%s LATENCY=%d ms, Latency(+jitter)=%dms stackFramesAvailable=%zu REQ_EncoderDelay=%2.2f", when,
           int(BufferVideoLatency(0)), int(BufferVideoLatency(j)), RecvFrameQueue().Queued(), Stream.netw.bufferSeconds);
}

// Stores the value as given but only ever raises the live one, which also starts a rebuffer. With
// 5 live, setting 3 stores 3 and leaves 5 in force until the settings are loaded again. The result
// tells whether the stack is rebuffering.
bool SetJitter(int value, int& live, const char* key, int (*clamp)(int))
{
    PosixLock lock(RecvCS);
    if (value != live)
        DefSection->SetInt(key, value);
    int v = clamp(value);
    if (v > live) {
        live = v;
        StartRebuffer();
    }
    return NetwInRebuffer();
}

}  // namespace

void StartRebuffer() { NeedRebuffer = 0; }

int NetworkGetJitter1()
{
    PosixLock lock(RecvCS);
    return NETWORK_JITTER;
}

int NetworkGetJitter2()
{
    PosixLock lock(RecvCS);
    return NETWORK_JITTER2;
}

bool NetworkSetJitter1(int value) { return SetJitter(value, NETWORK_JITTER, "NETWORK_JITTER", ClampJitter1); }

bool NetworkSetJitter2(int value) { return SetJitter(value, NETWORK_JITTER2, "NETWORK_JITTER2", ClampJitter2); }

// Replaces the live values even with lower ones. The first must be loaded before the second, whose
// upper limit is derived from it.
void LoadJitterSettings()
{
    NETWORK_JITTER = ClampJitter1(DefSection->GetInt("NETWORK_JITTER", 5));
    NETWORK_JITTER2 = ClampJitter2(DefSection->GetInt("NETWORK_JITTER2", 5));
}

// Opens when three conditions hold together: at least j packets are held, the latency reaches T or
// the bytes beyond the jitter window reach S, and more than T ms have passed, the last not being
// asked of a file. With jitters 5 and 5, FEC_BUFF 20 and a 0.5 s buffer, the first rebuffer needs
// 30 packets and over 500 ms, later ones 25 packets.
bool RebufferGate()
{
    PosixLock lock(RecvCS);
    const size_t held = PacketQue.Held();
    const bool first = !FirstRebufferAfterCRC;
    const size_t j = size_t(std::min(long(NETWORK_JITTER) + FEC_BUFF + (first ? NETWORK_JITTER2 : 0), long(kGateMax)));
    const uint32_t T = uint32_t(std::max(0.0, Stream.netw.bufferSeconds * 1000));
    const uint64_t S = Stream.netw.bufferBytes;
    const uint32_t L = BufferVideoLatency(j);
    // The newest j packets are the window that stays held back, so only the older ones count as
    // buffered data.
    const uint64_t B = held > j ? OldestBytes(held - j) : 0;
    const uint32_t now = timeGetTime();
    if (!PrebufferStartTime) {
        PrebufferStartTime = now ? now : 1;
        NETLOG(3, ">>>REBUFFER REQUEST%s, PACKETS AVAILABLE=[%d] (need=%d J1[%d] J2[%d] FEC=[%d]), bytes in buffer=%d(%d/%d)",
               first ? " (FIRST)" : "", int(held), int(j), NETWORK_JITTER, NETWORK_JITTER2, FEC_BUFF,
               int(BytesInPacketBuffer), int(B), int(S));
        LogLatency(">>>BEFORE REBUFFER:", j);
    }
    const uint32_t R = now - PrebufferStartTime;
    if (held < j || (L < T && B < S) || (R <= T && TransportType != kTransportFile))
        return false;
    NETLOG(3, "REBUFFER DONE%s PACKETS [available=%d][MinJit=%d], BYTES Avail:%d(Total:%d Max:%d) FEC_BUFF=%d",
           first ? " (FIRST)" : "", int(held), int(j), int(B), int(BytesInPacketBuffer), int(S), FEC_BUFF);
    LogLatency("AFTER REBUFFER:", j);
    NETLOG(3, "DETAILS");
    NETLOG(3, "Time spend in Rebuffer = %u (minimal %i)", R, int(T));
    NETLOG(3, "Data size received (w/o jitter) %u (minimal %u)", unsigned(B), unsigned(S));
    NETLOG(3, "Streaming Latency %d (minimal %d)", int(L), int(T));
    NETLOG(3, "NetFrames=%i  NetPackets=%i Max(JitSum)=%i (f:%i+j:%i+j:%i)", int(RecvFrameQueue().Queued()), int(held), int(j),
           FEC_BUFF, NETWORK_JITTER, first ? NETWORK_JITTER2 : 0);
    NETLOG(3, "Delay of Prebuff in TS = %u", BufferVideoLatency(0));
    NETLOG(3, "Encoder's VBR=%ims", int(Stream.netw.vbrMs));
    // Later rebuffers now do without NETWORK_JITTER2, until a stream drop or an ID change in a
    // file clears the flag.
    FirstRebufferAfterCRC = true;
    PrebufferStartTime = 0;
    NeedRebuffer = 1;
    NeedResyncStream = true;
    return true;
}

// Needs repeated calls: the first one that finds no more packets than the release window only
// notes the time, and a later one reports starvation once 1001 ms have passed. Short since 10000,
// it returns false at 11000 and true at 11001, starting a rebuffer. One call with enough packets
// cancels the timing.
bool NetworkStarved()
{
    PosixLock lock(RecvCS);
    if (PacketQue.Held() > ReleaseWindow()) {
        NoDataStart = 0;
        return false;
    }
    const uint32_t now = timeGetTime();
    if (!NoDataStart) {
        NoDataStart = now ? now : 1;
        return false;
    }
    const uint32_t shortMs = now - NoDataStart;
    if (shortMs < kStarvedMs)
        return false;
    NETLOG(4, "Video stream timeout %d miliseconds, set NeedRebuffer", int(shortMs));
    NoDataStart = 0;
    StartRebuffer();
    return true;
}

// A delivered frame proves that data still flows, so the starvation time starts over.
void NetworkFrameTaken()
{
    PosixLock lock(RecvCS);
    NoDataStart = 0;
}
