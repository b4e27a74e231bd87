// Helpers of the receive-stack tests: stream packets made by the test sender's writers, a fixture
// that brings the process-wide receive stack back to its start state, and draining.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "PacketWriter.h"
#include "StreamSender.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/RecvStats.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "TransDecoder/Receive/TzwSync.h"
#include "Transport/FecErasure.h"
#include "Transport/PayloadTypes.h"

namespace recvtest {

using streamsender::Bytes;

constexpr uint8_t kStreamId = 4;
constexpr uint8_t kVideo = 51;
constexpr uint8_t kAudio = 0xB1;

inline NetIpInfo Sender(uint16_t port = 5000) { return NetIpInfo{htonl(INADDR_LOOPBACK), port, 0}; }

// A packet whose payload bytes tell its sequence number.
inline Bytes Packet(uint16_t seq, uint8_t type, uint32_t stamp, size_t payload = 100, uint8_t stream = kStreamId)
{
    Bytes body(payload);
    for (size_t i = 0; i < payload; i++)
        body[i] = uint8_t(seq * 7 + i);
    return streamsender::MakePacket(seq, stream, type, stamp, body);
}

struct SettingsOptions {
    uint16_t bufferKB = 1000;
    uint16_t bufferTime = 100;  // 10 ms units
    uint8_t fecType = 0, fecDistance = 0, fecPackets = 0, shuffle = 1;
    int minJitter1 = -1, minJitter2 = -1;  // -1: no tag
    uint16_t version = 3205;
    uint32_t startTime = 100;
    bool abn = false;
};

inline Bytes Settings(uint16_t seq, uint32_t stamp, const SettingsOptions& o = {}, uint8_t stream = kStreamId)
{
    streamsender::BufferSettings s;
    s.bufferKB = o.bufferKB;
    s.bufferTime = o.bufferTime;
    s.fecType = o.fecType;
    s.fecDistance = o.fecDistance;
    s.fecPackets = o.fecPackets;
    s.shuffle = o.shuffle;
    Bytes tags;
    streamsender::PutTag32(tags, 0x30, o.startTime);
    streamsender::PutTag16(tags, 0x72, o.version);
    if (o.minJitter1 >= 0)
        streamsender::PutTag16(tags, 0xA4, uint16_t(o.minJitter1));
    if (o.minJitter2 >= 0)
        streamsender::PutTag16(tags, 0xA5, uint16_t(o.minJitter2));
    if (o.abn)
        streamsender::PutTag8(tags, 0xA0, 1);
    return streamsender::MakePacket(seq, stream, PT_SETTINGS, stamp, streamsender::SettingsPayload(s, tags));
}

inline void Feed(const Bytes& p, NetIpInfo source = Sender())
{
    Bytes copy = p;
    NetstackCallback(copy.data(), copy.size(), &source);
}

inline size_t Held() { return NetThreadedPackets(); }

// Everything held, oldest first, as at the end of a played file (repairs run on the way).
inline std::vector<QPacket> Drain()
{
    std::vector<QPacket> out;
    EndOfVideoFile = true;
    QPacket p;
    while (PacketExtract(p))
        out.push_back(p);
    EndOfVideoFile = false;
    return out;
}

inline std::vector<uint16_t> Seqs(const std::vector<QPacket>& v)
{
    std::vector<uint16_t> s;
    for (const QPacket& p : v)
        s.push_back(p.header.seq);
    return s;
}

// Whole packet (header and payload) of an extracted packet.
inline Bytes Whole(const QPacket& p)
{
    Bytes b(QM_RTP::kSize + size_t(p.length));
    p.header.Write(b.data());
    std::copy(p.payload, p.payload + p.length, b.begin() + QM_RTP::kSize);
    return b;
}

inline void ResetStack()
{
    EmergencyExit = 0;
    TransportType = 0;
    TransportQuit = false;
    EndOfVideoFile = false;
    RecvOnlyMode = 0;
    RecvOnlyTime = 0;
    EnableTZW = 0;
    LogLevel = 2;
    LogLimitOff = true;
    {
        // streams of the test sender carry its format: confirmed at once, no format restart
        PosixLock lock(ParamsMux);
        StreamFmt = OriginFmt = streamsender::SenderOptions::DefaultFormat();
        ForceColorSpace = 0;
        ForceRangeInput = -1;
        ForceEotf = -1;
        AutoFields = 0;
    }
    DefSection->SetInt("NETWORK_JITTER", 5);
    DefSection->SetInt("NETWORK_JITTER2", 5);
    DefSection->SetInt("AUTOJITTER", 0);
    DefSection->SetInt("AUTOJITTERTIMEOUT", 10);
    FEC_Transport_Init();
    ApplySettingsFEC(0, 49, 1, 1);
    No_Need_To_RestoreSeq = -1;
    FEC_Reset();
    DropStream();
    PosixLock lock(RecvCS);
    Stream.info.Clear();
    StreamAccepted = false;
}

class RecvStackTest : public testing::Test {
protected:
    void SetUp() override { ResetStack(); }
    void TearDown() override { ResetStack(); }
};

}  // namespace recvtest
