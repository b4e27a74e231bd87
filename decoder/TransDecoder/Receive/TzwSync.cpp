#include "TransDecoder/Receive/TzwSync.h"

#include <cstring>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/RecvStats.h"
#include "Transport/QmRtp.h"

STzwSync TzwSync;

void STzwSync::Reset()
{
    PosixLock lock(mx);
    syncAllowed = 1;
    audioPlayMs = playFrameMs = videoPlayMs = 0;
    framesInPlay = 0;
    tzwMode = 0;
    extraDelayMs = 0;
    hold = 0;
    playFrameWallMs = secondWallMs = 0;
    playFrameCounter = 0;
    streamRate = outputRate = 0;
    playLatencyMs = 0;
    schedMinDelayMs = 0;
    reportedLatencyMs = 0;
    recommendedMs = 0;
}

namespace {

class CTagWriter {
public:
    explicit CTagWriter(uint8_t* out) : p_(out) {}
    void Put(uint8_t tag, uint64_t value, unsigned width)
    {
        *p_++ = tag;
        *p_++ = uint8_t(width);
        for (unsigned i = 0; i < width; i++)
            *p_++ = uint8_t(value >> (8 * i));
    }
    uint8_t* End() const { return p_; }

private:
    uint8_t* p_;
};

void SwitchToTzwMode()
{
    if (!TzwSync.tzwMode)
        LogPrint(6, LogTimer(), "NETS", "Switching to TZW sync mode");
}

// Reads the request records; true when one of them asks for an answer.
bool ReadRequest(const uint8_t* p, size_t length)
{
    size_t pos = QM_RTP::kSize;
    while (pos + 2 <= length) {
        uint8_t id = p[pos];
        uint8_t len = p[pos + 1];
        const uint8_t* data = p + pos + 2;
        if (id == 0 || pos + 2 + len > length)
            return false;
        switch (id) {
        case 0x11:
            SwitchToTzwMode();
            TzwSync.tzwMode = 1;
            return true;
        case 0x14:
            return true;
        case 0x12:
            if (len >= 6) {
                uint16_t port = RdLe16(data);
                uint32_t delay = RdLe32(data + 2);
                LogPrint(6, LogTimer(), "NETS", "TZW: add delay [+%d] requested for port %d", int(delay), int(port));
                TzwSync.extraDelayMs = delay;
            }
            break;
        case 0x13:
            SwitchToTzwMode();
            TzwSync.hold = 1;
            break;
        default:
            break;
        }
        pos += 2 + size_t(len);
    }
    return false;
}

}  // namespace

int TzwCallback(const void* request, size_t length, uint8_t* reply, size_t replySize)
{
    const uint8_t* p = static_cast<const uint8_t*>(request);
    if (!p || length < QM_RTP::kSize || !reply || replySize < kTzwReplyMax)
        return 0;
    // the stream's values first: the receive lock is never taken inside the sync state's lock
    bool current;
    uint32_t vbrMs, estBitrate, bitrate;
    {
        PosixLock recv(RecvCS);
        current = Stream.streamId >= 0;
        vbrMs = Stream.netw.vbrMs;
        estBitrate = Stream.netw.estBitrate;
        bitrate = StatCurrentBitrate;
    }
    PosixLock lock(TzwSync.mx);
    if (!ReadRequest(p, length))
        return 0;
    memcpy(reply, p, QM_RTP::kSize);
    const STzwSync& s = TzwSync;
    CTagWriter w(reply + QM_RTP::kSize);
    w.Put(0x20, uint16_t(IP_LocalPort()), 2);
    w.Put(0x21, s.playFrameMs, 4);
    w.Put(0x22, s.audioPlayMs, 4);
    w.Put(0x23, s.videoPlayMs, 4);
    w.Put(0x24, s.syncAllowed, 1);
    w.Put(0x25, s.framesInPlay, 2);
    w.Put(0x26, s.playFrameWallMs, 8);
    w.Put(0x27, s.playFrameCounter, 4);
    w.Put(0x28, s.secondWallMs, 8);
    w.Put(0x29, s.streamRate, 4);
    w.Put(0x2A, s.outputRate, 4);
    w.Put(0x30, 0x12, 1);
    w.Put(0x2B, s.tzwMode, 1);
    w.Put(0x31, s.playLatencyMs, 4);
    w.Put(0x32, s.schedMinDelayMs, 2);
    w.Put(0x33, s.reportedLatencyMs, 4);
    w.Put(0x34, s.recommendedMs, 4);
    if (current) {
        w.Put(0x2C, uint16_t(vbrMs), 2);
        w.Put(0x2D, estBitrate, 4);
        w.Put(0x2E, bitrate, 4);
    }
    return int(w.End() - reply);
}
