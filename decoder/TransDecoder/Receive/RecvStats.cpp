/*
 * Keeps the receive counters and, about once a second, turns them into rates, log lines and front
 * panel text. CheckPrintStatAt copies what it shows into an SPass while it holds RecvCS, then
 * prints from that copy after the lock is released, so logging does not hold up the receive path.
 * TakeRates shrinks the counters behind the rates, which makes them a sliding window; the loss and
 * frame counters run on until ResetStat.
 */
#include "TransDecoder/Receive/RecvStats.h"

#include <atomic>

#include "Common/AudioFmt.h"
#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "Modules/FrontPanel/Lcd.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/FrameHandOver.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvFramePool.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "Video/CodecLibs.h"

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
uint32_t StatStreamRunTime = 0;
uint32_t StatStartTime = 0, StatLastTime = 0, StatLastTime0 = 0, StatLastRecvTime = 0;

namespace {

constexpr uint32_t kPassEveryMs = 1000;
constexpr uint32_t kDecayAfterMs = 100;
constexpr double kMega = 1024.0 * 1024.0;

std::atomic<StatsAudioBuffered> AudioBuffered{nullptr};

// What one pass shows, taken under the receive lock.
struct SPass {
    double total, video, audio, fec;  // Mbit/s
    uint32_t runTime;
    bool stream, flowing, fecOn;
    int fecShare;  // % of the packets
    uint16_t generation, version;
    uint8_t audioCodec;
    size_t held;
    uint64_t buffered;
    uint32_t lost, restored;
    uint32_t vPacksDec, vFrameDec, vPacksIn, fPacksIn;
    uint64_t vBytesIn, fBytesIn;
    uint32_t sinceVideo, sincePacket;
};

template <class T>
void Decay(T& count)
{
    // Widened to 64 bits so that nine times a 32-bit counter cannot overflow. The division rounds
    // down: 5 becomes 4 and a lone 1 becomes 0.
    count = T(uint64_t(count) * 9 / 10);
}

// The rates over the window, then the window decays (RecvCS held).
void TakeRates(uint32_t now, SPass& p)
{
    // Unsigned subtraction stays right when the millisecond clock wraps. A span of 0 counts as 1
    // ms below, to avoid dividing by zero.
    const uint32_t span = now - StatLastTime;
    const double seconds = (span ? span : 1) / 1000.0;
    auto rate = [seconds](uint64_t bytes) { return bytes * 8 / seconds / kMega; };
    p.total = rate(StatTBytesIn);
    p.video = rate(StatVBytesIn);
    p.audio = rate(StatABytesIn);
    p.fec = rate(StatFBytesIn);
    p.vPacksIn = StatVPacksIn;
    p.fPacksIn = StatFPacksIn;
    p.vBytesIn = StatVBytesIn;
    p.fBytesIn = StatFBytesIn;
    StatCurrentBitrate = uint32_t(p.total);
    StatStreamRunTime = (now - StatStartTime) / 1000;
    // The start moves up by a tenth of the span while the counts lose a tenth, so the rate is kept
    // and old traffic fades. After a reset at 0, a pass at 1001 moves the start to 100 and the
    // next at 2002 sees 1902 ms; with a pass each second the window settles near ten seconds.
    if (span > kDecayAfterMs) {
        // frames and their packets stay whole: their ratio is shown
        StatLastTime += span / 10;
        Decay(StatTBytesIn);
        Decay(StatVBytesIn);
        Decay(StatVPacksIn);
        Decay(StatABytesIn);
        Decay(StatFBytesIn);
        Decay(StatFPacksIn);
    }
}

// The 0.001 avoids a division by zero and, with the truncation, shows 1 of 10 as 9.
int Percent(double part, double total) { return int(part * 100 / (total + 0.001)); }

void PrintLines(const SPass& p, const VideoFmt& decoded)
{
    const StatsAudioBuffered audio = AudioBuffered.load();
    const long ai = audio ? audio() / 1024 : 0;
    const int overhead = Percent(p.total - p.audio - p.video, p.total);
    LogPrint(3, LogTimer(), "NETS",
             "|%2.2f Mbps|%dx%d-%s|FEC=%i%%|AI=%2dK S=%4d B=%4dK [L=%1u R=%1u] OV=%d|%dh:%2dm:%2ds| rcv:%i/%i",
             p.total, decoded.width, decoded.height, TextESampling(decoded.sampling), p.fecShare, int(ai),
             int(p.held), int(p.buffered / 1024), p.lost, p.restored, overhead, int(p.runTime / 3600),
             int(p.runTime / 60 % 60), int(p.runTime % 60), int(p.sinceVideo), int(p.sincePacket));
    // Packets per frame uses counts that do not decay; the mean packet sizes divide two counters
    // that decay together, so the quotient holds.
    if (p.flowing) {
        LogPrint(3, LogTimer(), "NETS", "%4d Kbps|VID %4d|AUD %2d|FEC %3d|OVR %2d|%s|V.PK/F=%2.1f|VID.PK=%d|FEC.PK=%d|PPD=%d/%d",
                 int(p.total * 1024), int(p.video * 1024), int(p.audio * 1024), int(p.fec * 1024), overhead,
                 TextECodec(p.audioCodec), p.vFrameDec ? double(p.vPacksDec) / p.vFrameDec : 0.0,
                 p.vPacksIn ? int(p.vBytesIn / p.vPacksIn) : 0, p.fPacksIn ? int(p.fBytesIn / p.fPacksIn) : 0,
                 int(RecvFramesQueued()), int(RecvFramePool.Limit()));
        LCD_PRINT_2("%1.1fM L=%u,R=%u %s", p.total, p.lost, p.restored, p.fecOn ? "FEC" : "");
    }
}

}  // namespace

void StatsSetAudioBuffered(StatsAudioBuffered handler) { AudioBuffered = handler; }

// Takes no lock, so the caller must hold RecvCS. Setting the pass time to now also puts the next
// statistics pass more than a second away.
void ResetStat()
{
    const uint32_t now = timeGetTime();
    StatPacketsLoss = StatPacketsRestored = StatFramesLoss = 0;
    StatVPacksDec = StatVFrameDec = 0;
    StatLastSeqNo = -1;
    StatStartTime = StatLastTime = StatLastTime0 = StatLastRecvTime = now;
    StatTBytesIn = StatVBytesIn = StatABytesIn = StatFBytesIn = 0;
    StatVPacksIn = StatFPacksIn = 0;
    StatCurrentBitrate = 0;
    StatStreamRunTime = 0;
}

void CheckPrintStat() { CheckPrintStatAt(timeGetTime()); }

void CheckPrintStatAt(uint32_t now)
{
    SPass p{};
    {
        PosixLock lock(RecvCS);
        const uint32_t last = Stream.lastPacketArrival;
        // Without a new packet there is no pass, so an idle stream keeps its window and last bit
        // rate. Exactly 1000 ms still waits; 1001 passes.
        if (!last || last == StatLastRecvTime || now - StatLastTime0 <= kPassEveryMs)
            return;
        StatLastTime0 = now;
        StatLastRecvTime = last;
        TakeRates(now, p);
        p.runTime = StatStreamRunTime;
        p.stream = Stream.streamId >= 0;
        p.flowing = !NetwInRebuffer();
        p.fecOn = FEC_P_Enable != 0;
        // 10 FEC packets with a distance of 90 give 10 %; the sum is tested first to avoid
        // dividing by zero.
        p.fecShare = p.fecOn && FEC_Packets + FEC_Distance > 0 ? FEC_Packets * 100 / (FEC_Packets + FEC_Distance) : 0;
        p.generation = Stream.netw.generation;
        p.version = Stream.netw.version;
        p.audioCodec = Stream.info.audio.codec;
        p.held = PacketQue.Held();
        p.buffered = BytesInPacketBuffer;
        p.lost = StatPacketsLoss;
        p.restored = StatPacketsRestored;
        p.vPacksDec = StatVPacksDec;
        p.vFrameDec = StatVFrameDec;
        p.sinceVideo = InpVTime.local ? now - InpVTime.local : 0;
        p.sincePacket = now - last;
    }
    // An unsupported version gets this warning in place of the normal lines; generation 0 skips
    // the test. The rates were already taken, so the window keeps moving.
    if (p.generation && !ZoltCodecSupported(p.version)) {
        LogPrint(5, LogTimer(), "NETS", "-------- Tag_Version mismatch, invalid codec! %.3f this decoder is v.%.3f -------- ",
                 p.version / 1000.0, ZoltLibVerFull(p.generation) / 1000.0);
        LCD_PRINT_2("ZOLT%1.3f STREAM", p.version / 1000.0);
        LCD_PRINT_2("SWITCH CODEC!");
        return;
    }
    // ParamsMux is taken only after RecvCS was released, so the two locks are not nested here.
    VideoFmt decoded;
    {
        PosixLock lock(ParamsMux);
        decoded = DecodeFmt;
    }
    if (p.stream)
        PrintLines(p, decoded);
    if (!p.flowing)
        LCD_PRINT_2("Buffering...");
    LCD_PRINT_2("%dx%d BUF=%dK", decoded.width, decoded.height, int(p.buffered / 1024));
}
