/*
 * Checks how TZW requests are parsed and answered. A request is a packet header followed by
 * records of id, length and data; the reply repeats the first 8 bytes of the request and continues
 * with tag, length and little-endian value. The helpers build requests and unpack replies, while
 * the tests compare the reply and the state that the records leave in the global TzwSync, which is
 * accessed under its mutex. The last test goes through NetStackRecv, where EnableTZW decides
 * whether there is an answer.
 */
#include <gtest/gtest.h>

#include <map>

#include "Common/LeBytes.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"
#include "decoder/TransDecoder/Receive/RecvTestUtil.h"

using namespace recvtest;

namespace {

Bytes Request(const std::vector<Bytes>& records)
{
    Bytes b = streamsender::MakePacket(77, kStreamId, PT_TZW_REQ, 123456, {});
    for (const Bytes& r : records)
        b.insert(b.end(), r.begin(), r.end());
    return b;
}

// The length is a single byte, so data must stay within 255 bytes; 256 would be written as 0.
Bytes Record(uint8_t id, const Bytes& data = {})
{
    Bytes r{id, uint8_t(data.size())};
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

// The reply's tags in order, each with its little-endian value.
std::vector<std::pair<uint8_t, uint64_t>> Tags(const uint8_t* reply, int length)
{
    std::vector<std::pair<uint8_t, uint64_t>> tags;
    // Starts behind the 8 header bytes and needs two more for tag and length. The value itself is
    // not checked against length.
    for (int pos = 8; pos + 2 <= length;) {
        uint8_t tag = reply[pos], len = reply[pos + 1];
        uint64_t v = 0;
        // Runs from the last byte to the first, so the first ends up lowest: 50 C3 becomes 0xC350,
        // which is 50000.
        for (int i = len; i-- > 0;)
            v = v << 8 | reply[pos + 2 + i];
        tags.push_back({tag, v});
        pos += 2 + len;
    }
    return tags;
}

// Most values repeat the number of the tag that reports them, such as 0x21212121 for tag 0x21, so
// two swapped fields or a cut value show up at once.
void Publish()
{
    PosixLock lock(TzwSync.mx);
    TzwSync.syncAllowed = 0;
    TzwSync.audioPlayMs = 0x22222222;
    TzwSync.playFrameMs = 0x21212121;
    TzwSync.videoPlayMs = 0x23232323;
    TzwSync.framesInPlay = 0x2525;
    TzwSync.playFrameWallMs = 0x2626262626262626ull;
    TzwSync.playFrameCounter = 0x27272727;
    TzwSync.secondWallMs = 0x2828282828282828ull;
    TzwSync.streamRate = 50000;
    TzwSync.outputRate = 59940;
    TzwSync.playLatencyMs = 0x31313131;
    TzwSync.schedMinDelayMs = 0x3232;
    TzwSync.reportedLatencyMs = 0x33333333;
    TzwSync.recommendedMs = 0x34343434;
}

TEST_F(RecvStackTest, TzwReplyWithoutAndWithStream)
{
    Publish();
    Bytes req = Request({Record(0x11)});
    uint8_t reply[kTzwReplyMax];
    int n = TzwCallback(req.data(), req.size(), reply, sizeof reply);
    // 8 header bytes, 17 tags with 2 bytes each for tag and length, and 61 bytes of values.
    ASSERT_EQ(n, 103);
    EXPECT_TRUE(std::equal(req.begin(), req.begin() + 8, reply));  // the request's header
    using T = std::vector<std::pair<uint8_t, uint64_t>>;
    // The order counts as well, since whole vectors are compared: 0x30 comes between 0x2A and
    // 0x2B.
    const T expected = {
        {0x20, uint64_t(uint16_t(IP_LocalPort()))}, {0x21, 0x21212121}, {0x22, 0x22222222}, {0x23, 0x23232323},
        {0x24, 0}, {0x25, 0x2525}, {0x26, 0x2626262626262626ull}, {0x27, 0x27272727},
        {0x28, 0x2828282828282828ull}, {0x29, 50000}, {0x2A, 59940}, {0x30, 0x12}, {0x2B, 1},
        {0x31, 0x31313131}, {0x32, 0x3232}, {0x33, 0x33333333}, {0x34, 0x34343434},
    };
    EXPECT_EQ(Tags(reply, n), expected);

    SettingsOptions o;
    o.bufferTime = 40;
    Feed(Settings(1, 1000, o));
    n = TzwCallback(req.data(), req.size(), reply, sizeof reply);
    // The three tags added once settings have arrived take 16 bytes: 6 for tags and lengths, 10
    // for values.
    ASSERT_EQ(n, 119);
    T withStream = expected;
    withStream[12] = {0x2B, 1};
    withStream.push_back({0x2C, 400});
    // 1000 * 8000 / 400 gives 20000.
    withStream.push_back({0x2D, uint64_t(1000 * 8000 / 400)});  // buffer KiB * 8000 / VBR ms
    withStream.push_back({0x2E, StatCurrentBitrate});
    EXPECT_EQ(Tags(reply, n), withStream);
}

struct RequestCase {
    const char* name;
    std::vector<Bytes> records;
    // 0 means that no reply is sent.
    int length;
    uint32_t delay;
    bool hold;
    bool mode;
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class TzwRequests : public RecvStackTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(TzwRequests, RecordsAndAnswer)
{
    const RequestCase& c = GetParam();
    // TzwSync outlives a single case, so a delay or hold set by one would otherwise leak into the
    // next.
    TzwSync.Reset();
    Bytes req = Request(c.records);
    uint8_t reply[kTzwReplyMax];
    EXPECT_EQ(TzwCallback(req.data(), req.size(), reply, sizeof reply), c.length);
    PosixLock lock(TzwSync.mx);
    EXPECT_EQ(TzwSync.extraDelayMs, c.delay);
    EXPECT_EQ(TzwSync.hold != 0, c.hold);
    EXPECT_EQ(TzwSync.tzwMode != 0, c.mode);
}

// Six bytes of data; the ShortDelayIgnored case sends two and must leave the delay at 0.
Bytes Delay(uint16_t port, uint32_t ms)
{
    Bytes d;
    streamsender::PutLe16(d, port);
    streamsender::PutLe32(d, ms);
    return d;
}

// Records act in order until the end or a 0x00 record. 0x11 and 0x14 both bring the answer, but
// only 0x11 turns tzwMode on. The unknown 0x50 is stepped over by its length of 5 to reach the
// 0x11 behind it, while a record claiming 40 bytes with 2 present has no effect.
INSTANTIATE_TEST_SUITE_P(
    Cases, TzwRequests,
    testing::Values(RequestCase{"Answer", {Record(0x14)}, 103, 0, false, false},
                    RequestCase{"DelayThenAnswer", {Record(0x12, Delay(1770, 100)), Record(0x14)}, 103, 100, false, false},
                    RequestCase{"HoldWithoutAnswer", {Record(0x13)}, 0, 0, true, false},
                    RequestCase{"UnknownSkipped", {Record(0x50, Bytes(5, 0x11)), Record(0x11)}, 103, 0, false, true},
                    RequestCase{"EndBeforeAnswer", {Record(0x00), Record(0x11)}, 0, 0, false, false},
                    RequestCase{"RecordPastTheEnd", {Bytes{0x12, 40, 1, 2}}, 0, 0, false, false},
                    RequestCase{"ShortDelayIgnored", {Record(0x12, Bytes{1, 2}), Record(0x14)}, 103, 0, false, false},
                    RequestCase{"Empty", {}, 0, 0, false, false}),
    [](const testing::TestParamInfo<RequestCase>& i) { return i.param.name; });

TEST_F(RecvStackTest, TzwAnsweredOnlyWhenEnabled)
{
    Bytes req = Request({Record(0x11)});
    uint8_t reply[kTzwReplyMax];
    NetIpInfo from = Sender();
    EXPECT_EQ(NetStackRecv.RecvTzwReq(req.data(), req.size(), &from, reply, sizeof reply), 0);
    EnableTZW = 1;
    EXPECT_EQ(NetStackRecv.RecvTzwReq(req.data(), req.size(), &from, reply, sizeof reply), 103);
    // a reply buffer too small for the answer gets none
    EXPECT_EQ(NetStackRecv.RecvTzwReq(req.data(), req.size(), &from, reply, 100), 0);
}

}  // namespace
