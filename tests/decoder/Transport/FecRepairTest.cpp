// Erasure repair in the receive buffer with FEC packets that disagree on their group.
#include <gtest/gtest.h>

#include "RecvTestUtil.h"

using namespace recvtest;

namespace {

// FEC packet of the group starting at seq 1 with 10 data packets; symbol bytes as given.
Bytes ErasurePacket(uint16_t seq, uint8_t k, uint8_t r, uint16_t size, const Bytes& symbol)
{
    Bytes body;
    streamsender::PutLe16(body, 1);
    body.push_back(k);
    body.push_back(r);
    streamsender::PutLe16(body, size);
    body.insert(body.end(), symbol.begin(), symbol.end());
    return streamsender::MakePacket(seq, kStreamId, PT_FEC_ERASURE, 1000, body);
}

// Symbol index k + r is only meaningful with the group's k: a second FEC packet claiming k = 2,
// r = 0 (index 2) would otherwise stand in for data packet 3 and put a forged packet into the stream.
TEST_F(RecvStackTest, ErasurePacketOfAnotherGroupSizeIsNotUsed)
{
    Feed(Settings(0, 1000));
    ApplySettingsFEC(2, 10, 2, 1);
    for (uint16_t seq = 1; seq <= 10; seq++)
        if (seq != 3 && seq != 7)
            Feed(Packet(seq, kVideo, 1000, 300));
    const Bytes forged = streamsender::MakePacket(3, kStreamId, kVideo, 1000, Bytes(300, 0xF0));
    Bytes symbol;
    streamsender::PutLe16(symbol, uint16_t(forged.size()));
    symbol.insert(symbol.end(), forged.begin(), forged.end());
    const uint16_t size = uint16_t(symbol.size());
    Feed(ErasurePacket(11, 10, 0, size, Bytes(size, 0)));
    Feed(ErasurePacket(12, 2, 0, size, symbol));

    std::vector<uint16_t> video;
    for (const QPacket& p : Drain())
        if (p.header.type == kVideo)
            video.push_back(p.header.seq);
    EXPECT_EQ(video, (std::vector<uint16_t>{1, 2, 4, 5, 6, 8, 9, 10}));
    EXPECT_EQ(StatPacketsRestored, 0u);
}

}  // namespace
