// Per-path statistics from packets as a sender makes them: loss merged from sequence reports,
// one-way delay from time records, silent paths, the sender's names, the 32-record table and the
// accessors the control port reads. Time is given to the pass, never read from the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Common/Log.h"
#include "PacketWriter.h"
#include "TransDecoder/Receive/PathStats.h"
#include "Transport/PayloadTypes.h"
#include "decoder/TransDecoder/Receive/NetTestSupport.h"

namespace {

using streamsender::Bytes;

// Network byte order as a little-endian host holds it: the bytes in memory are 7F 00 00 01.
constexpr uint32_t kAddrA = 0x0100007F;  // 127.0.0.1
constexpr uint32_t kAddrB = 0x0200007F;  // 127.0.0.2

// The path table is process-wide, so each test clears it before and after itself; otherwise path 0
// could be a source left by another test. The helpers build real packets, and the tests read the
// result back through the accessors.
class PathStats : public testing::Test {
protected:
    void SetUp() override
    {
        LogLimitRestart();
        ResetStatData();
    }
    void TearDown() override { ResetStatData(); }

    // One packet of a source at ms now (wall clock: the sender's idea of now plus the delay).
    static void Packet(uint32_t addr, uint16_t port, uint16_t seq, uint8_t type, const Bytes& payload, uint32_t now,
                       double wall = 0)
    {
        // The port goes in as a plain number, without htons: 6000 here is logged as P 6000.
        NetIpInfo source{addr, port, 0};
        Bytes p = streamsender::MakePacket(seq, 1, type, 1000, payload);
        QM_RTP h;
        h.Read(p.data(), p.size());
        // The payload is handed over without its header, which travels parsed in h. The two times
        // have different units: now is in milliseconds and drives the periodic pass, wall is in
        // seconds and is compared with the sender's clock.
        processInterfacesAt(&source, h, p.data() + QM_RTP::kSize, p.size() - QM_RTP::kSize, now, wall);
    }
    static Bytes Record(uint8_t kind, const Bytes& value)
    {
        Bytes b;
        streamsender::PutPathRecord(b, kind, value);
        return b;
    }
    static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
    static Bytes Clock(uint32_t seconds, uint32_t micros)
    {
        Bytes v;
        streamsender::PutLe32(v, seconds);
        streamsender::PutLe32(v, micros);
        return Record(PATH_CLOCK, v);
    }
    // Sequence report: first, then one bit per number (set when sent).
    static Bytes Report(uint16_t first, const std::vector<bool>& sent)
    {
        Bytes v;
        streamsender::PutLe16(v, first);
        // The size field counts bytes, rounded up: 100 marks take 13 bytes, and the 4 spare bits
        // stay clear, so they read as not sent.
        streamsender::PutLe16(v, uint16_t((sent.size() + 7) / 8));
        Bytes bits((sent.size() + 7) / 8);
        for (size_t j = 0; j < sent.size(); j++)
            if (sent[j])
                bits[j / 8] |= uint8_t(1 << (j % 8));
        v.insert(v.end(), bits.begin(), bits.end());
        return Record(PATH_SEQREPORT, v);
    }
};

struct LossCase {
    const char* name;
    std::vector<uint16_t> received;  // in arrival order
    uint16_t reportSeq;              // the report's own number, the newest kept one
    uint16_t first;
    std::vector<bool> sent;
    uint32_t lost;
};

// Consecutive numbers without the excepted ones. The cast wraps, so Range(65530, 16) runs from
// 65530 to 65535 and on from 0 to 9.
std::vector<uint16_t> Range(uint16_t from, int count, std::set<uint16_t> except = {})
{
    std::vector<uint16_t> v;
    for (int i = 0; i < count; i++)
        if (!except.count(uint16_t(from + i)))
            v.push_back(uint16_t(from + i));
    return v;
}

// The cleared entries are offsets from the report's first number, not sequence numbers: 10 in a
// report starting at 1000 means 1010.
std::vector<bool> Marks(int count, std::set<int> clear = {})
{
    std::vector<bool> v(size_t(count), true);
    for (int j : clear)
        v[size_t(j)] = false;
    return v;
}

// A number is lost when it is reported as sent, lies between the oldest and newest kept numbers
// and was not received. In the first case 1010, 1050 and 1090 qualify; 1100 to 1119 never arrived
// either, but the report does not cover them. In the third the newest kept number is 1080, so 1081
// to 1099 do not count although they are marked as sent.
TEST_F(PathStats, ReportsMergeWithTheKeptNumbersIntoLoss)
{
    std::vector<uint16_t> shuffled = Range(1000, 100, {1010, 1050, 1090});
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const LossCase cases[] = {
        {"3 of 100 missing, all before the newest", Range(1000, 100, {1010, 1050, 1090}), 1120, 1000, Marks(100), 3},
        {"the same arriving out of order", shuffled, 1120, 1000, Marks(100), 3},
        {"numbers after the newest kept one are not counted", Range(1000, 80, {1010, 1050}), 1080, 1000, Marks(100),
         2},
        {"numbers before the oldest kept one are not counted", Range(1000, 20, {1005}), 1020, 990, Marks(31), 1},
        {"across the wrap of the sequence numbers", Range(65530, 16, {65534, 3}), 12, 65530, Marks(16), 2},
        {"a number not reported as sent is no loss", Range(1000, 100, {1010}), 1120, 1000, Marks(100, {10}), 0},
        {"one kept number is too few to merge", {}, 1000, 990, Marks(40), 0},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStatData();
        uint32_t now = 1000;
        // the first path information makes the record keep numbers from then on
        Packet(kAddrA, 5000, 999, PT_PATH_INFO, Record(PATH_IFNAME, Text("eth0")), now);
        for (uint16_t seq : c.received)
            Packet(kAddrA, 5000, seq, 51, Bytes(100), ++now);
        // The report goes last because its own number is kept too and sets the upper end of the
        // merge. The loss can be read at once: now has moved on by 100 ms at most, far less than
        // the 3 s period.
        Packet(kAddrA, 5000, c.reportSeq, PT_PATH_INFO, Report(c.first, c.sent), ++now);
        int packets = -1;
        EXPECT_EQ(GetInterfaceLoss(0, &packets), int(c.lost));
        // The extra one is the report. The opening packet 999 is not counted, which is why the
        // last case has a single kept number, 1000.
        EXPECT_EQ(packets, int(c.received.size()) + 1);
    }
}

// Checks the list behind the loss figures: add returns 1 for a new number and 0 for one already
// kept, and the list stays sorted in sequence order whatever the arrival order.
TEST_F(PathStats, KeptListDropsDuplicatesAndTrimsToItsNewestHalf)
{
    static CIncomingStream s;
    s.Clear();
    EXPECT_EQ(s.add(10), 1);
    EXPECT_EQ(s.add(5), 1);
    EXPECT_EQ(s.add(10), 0);
    EXPECT_EQ(s.add(65535), 1);  // before 5 across the wrap
    ASSERT_EQ(s.keptCount, 3u);
    EXPECT_EQ(std::vector<uint16_t>(s.kept, s.kept + 3), (std::vector<uint16_t>{65535, 5, 10}));
    // The refused duplicate is not counted: four calls, three packets.
    EXPECT_EQ(s.packets, 3u);

    s.Clear();
    for (uint32_t i = 0; i < kPathKeptMax; i++)
        s.add(uint16_t(i));
    EXPECT_EQ(s.keptCount, kPathKeptMax);
    // Filling the list exactly does not trim it; the next number does. The newest
    // kPathKeptAfterTrim entries stay and the new one goes behind them, hence the + 1 and its
    // place at index kPathKeptAfterTrim.
    s.add(uint16_t(kPathKeptMax));
    EXPECT_EQ(s.keptCount, kPathKeptAfterTrim + 1);
    EXPECT_EQ(s.kept[0], uint16_t(kPathKeptMax - kPathKeptAfterTrim));
    EXPECT_EQ(s.kept[kPathKeptAfterTrim], uint16_t(kPathKeptMax));
    // Trimming drops kept numbers but leaves the packet total alone.
    EXPECT_EQ(s.packets, kPathKeptMax + 1);
}

// The sender's time is split into seconds and microseconds, received is in seconds and the
// expected delay in milliseconds.
struct DelayCase {
    const char* name;
    uint32_t sentSeconds, sentMicros;
    double received;
    int delay;
};

TEST_F(PathStats, TimeRecordsGiveTheDelayAndItsMaximumAtTheNextPass)
{
    // The delay is received minus sent, for example 19.95 - 20.1 s = -150 ms. In the last case the
    // sender's time is only about 4295 s against 1.7e9 s, a difference of some 1.7e12 ms, which
    // would overflow an int without the limit.
    const DelayCase cases[] = {
        {"sent at 10.9 s, received at 11.2 s", 10, 900000, 11.2, 300},
        {"whole seconds apart", 100, 250000, 102.25, 2000},
        {"a sender clock ahead gives a negative delay", 20, 100000, 19.95, -150},
        {"a clock record far off is held to 32 bits", 0, 0xFFFFFFFFu, 1.7e9, INT32_MAX},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStatData();
        Packet(kAddrA, 5000, 1, 51, Bytes(10), 1000);  // starts the 3 s clock
        EXPECT_EQ(GetInterfaceDelay(0), kDelayUnknown);
        Packet(kAddrA, 5000, 2, PT_PATH_INFO, Clock(c.sentSeconds, c.sentMicros), 2000, c.received);
        EXPECT_EQ(GetInterfaceDelay(0), kDelayUnknown) << "known only after the periodic pass";
        // This packet comes 3000 ms after the first one, so it makes the pass due; time moves only
        // with packets.
        Packet(kAddrA, 5000, 3, 51, Bytes(10), 4000);
        EXPECT_EQ(GetInterfaceDelay(0), c.delay);
        // The first sample becomes the maximum even when it is -150, so the maximum cannot start
        // from zero.
        EXPECT_EQ(GetInterfaceMaxDelay(0), c.delay);
    }
    // a smaller delay later leaves the maximum
    ResetStatData();
    // The passes fall at 4000 and 7000: the first publishes 11.2 - 10.9 s = 300 ms, the second
    // 11.2 - 10.95 s = 250 ms.
    Packet(kAddrA, 5000, 1, PT_PATH_INFO, Clock(10, 900000), 1000, 11.2);
    Packet(kAddrA, 5000, 2, 51, Bytes(10), 4000);
    Packet(kAddrA, 5000, 3, PT_PATH_INFO, Clock(10, 950000), 5000, 11.2);
    Packet(kAddrA, 5000, 4, 51, Bytes(10), 7000);
    EXPECT_EQ(GetInterfaceDelay(0), 250);
    EXPECT_EQ(GetInterfaceMaxDelay(0), 300);
}

TEST_F(PathStats, SilentPathTurnsOffAndStaysReported)
{
    nettest::LogMark mark;
    Packet(kAddrA, 5000, 1, 51, Bytes(1000), 0);
    Packet(kAddrB, 6000, 1, PT_PATH_INFO, Record(PATH_PROVIDER, Text("carrier")), 500);
    // Path A keeps time moving while B says nothing from 500 to 18000, so B is found silent in a
    // pass that A's packets trigger. B keeps its index, address and provider.
    for (uint32_t t = 1000; t <= 18000; t += 1000)
        Packet(kAddrA, 5000, uint16_t(t / 1000 + 1), 51, Bytes(1000), t);
    ASSERT_EQ(GetInterfacesAmt(), 2);
    EXPECT_EQ(GetInterfaceStatus(0), PATH_ACTIVE);
    EXPECT_EQ(GetInterfaceStatus(1), PATH_SILENT);
    char text[kPathProviderSize];
    GetInterfaceIP(1, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.2");
    GetInterfaceProvider(1, text);
    EXPECT_STREQ(text, "carrier");
    EXPECT_EQ(SeekInterface(kAddrB), 1);
    EXPECT_TRUE(mark.Has("New source IP 127.0.0.2 P 6000"));
    // B sent neither a time record nor a name, which the line shows as -50.00 and an empty field.
    EXPECT_TRUE(mark.Has("if#1 delay = -50.00; name=; provider=carrier; bitrate=0 ip=127.0.0.2")) << mark.Since();
    // it comes back with its next packet
    Packet(kAddrB, 6000, 2, 51, Bytes(10), 18500);
    // The packet itself turns the path on again; no periodic pass is needed first.
    EXPECT_EQ(GetInterfaceStatus(1), PATH_ACTIVE);
}

TEST_F(PathStats, BitRateOfAPathFollowsWhatItSends)
{
    // 1008 bytes every 10 ms: 787.5 Kbit/s
    uint32_t t = 0;
    for (uint16_t seq = 0; t <= 6000; seq++, t += 10)
        Packet(kAddrA, 5000, seq, 51, Bytes(1000), t);
    // The header's 8 bytes count: 1008 * 8 bits * 100 packets / 1024 = 787.5. Six seconds of
    // traffic give the 3 s pass time to measure a full period.
    EXPECT_NEAR(GetInterfaceBitrate(0), 787, 40);
}

TEST_F(PathStats, SenderNamesAreCutToTheirFields)
{
    const std::string longName(300, 'n');
    Bytes names = Record(PATH_IFNAME, Text(longName));
    Bytes provider = Record(PATH_PROVIDER, Text(std::string(300, 'p')));
    // Both records travel back to back in one payload, so the parser must step over the first,
    // overlong value to reach the second.
    names.insert(names.end(), provider.begin(), provider.end());
    Packet(kAddrA, 5000, 1, PT_PATH_INFO, names, 10);
    // Larger than the 300 characters sent, so any cut seen below comes from the stored field and
    // not from this buffer.
    char text[400];
    GetInterfaceName(0, text, sizeof text);
    EXPECT_EQ(std::string(text), longName.substr(0, kPathNameSize - 1));
    GetInterfaceProvider(0, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(kPathProviderSize - 1, 'p'));
    // a zero byte ends a name; a small buffer gets what fits
    Packet(kAddrA, 5000, 2, PT_PATH_INFO, Record(PATH_IFNAME, Bytes{'w', 'l', 0, 'x'}), 20);
    GetInterfaceName(0, text, sizeof text);
    EXPECT_STREQ(text, "wl");
    char small[2];
    GetInterfaceName(0, small, sizeof small);
    // Two bytes hold one character and the terminator.
    EXPECT_STREQ(small, "w");
}

TEST_F(PathStats, TableHoldsThirtyTwoSourcesAndAccessorsAnswerForMissingOnes)
{
    nettest::LogMark mark;
    // A source is an address with a port, so one address on 33 ports asks for 33 records. The last
    // is refused and logged, and the 32 before it stay.
    for (uint16_t port = 1; port <= kPathsMax + 1; port++)
        Packet(kAddrA, port, 1, 51, Bytes(10), port);
    EXPECT_EQ(GetInterfacesAmt(), kPathsMax);
    EXPECT_TRUE(mark.Has("Info Interfaces Array Overflow"));

    // Both start with values an accessor must overwrite: for a missing path the name becomes empty
    // and the packet count 0, so callers do not read stale data.
    char text[kPathNameSize] = "x";
    int packets = 7;
    // Valid indices end at kPathsMax - 1, so kPathsMax is the first one outside the full table.
    EXPECT_EQ(GetInterfaceStatus(kPathsMax), 0);
    EXPECT_EQ(GetInterfaceDelay(kPathsMax), kDelayUnknown);
    EXPECT_EQ(GetInterfaceMaxDelay(-1), kDelayUnknown);
    EXPECT_EQ(GetInterfaceBitrate(kPathsMax), 0);
    EXPECT_EQ(GetInterfaceLoss(kPathsMax, &packets), 0);
    EXPECT_EQ(packets, 0);
    GetInterfaceName(kPathsMax, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(SeekInterface(0xFFFFFFFFu), -1);
    EXPECT_EQ(SeekInterface(kAddrB), -1);
    // The search goes by address alone; all 32 records share this one, and the lowest index is
    // returned.
    EXPECT_EQ(SeekInterface(kAddrA), 0);
}

}  // namespace
