/*
 * Builds packet payloads byte by byte and checks the readers that split them: packed 10-bit words,
 * one piece of a larger Dolby block, and a walk over path records. Good payloads stand beside ones
 * that are cut short or whose lengths disagree, which must be refused or end the walk. CPathInfo
 * only finds the records; PathInfoClock and PathInfoSeqReport then decode the value of a record
 * the walk returned.
 */
#include <gtest/gtest.h>

#include "PacketWriter.h"
#include "Transport/PayloadRecords.h"

using namespace streamsender;

namespace {

TEST(PayloadRecords, AncillaryWordsThreePerWord32)
{
    Bytes b;
    PutLe32(b, 0x3FF | 0x155u << 10 | 0x2AAu << 20 | 0xC0000000u);  // bits 30-31 unused
    PutLe32(b, 0x001 | 0x002u << 10 | 0x003u << 20);
    b.push_back(0x77);  // a tail of fewer than 4 bytes is ignored
    uint16_t w[8] = {};
    EXPECT_EQ(AncWordsUnpack(b.data(), b.size(), w, 8), 6u);
    const uint16_t expect[] = {0x3FF, 0x155, 0x2AA, 1, 2, 3};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(w[i], expect[i]);
    // Room for 4 stops inside the second 32-bit word, after its first value, so room is counted in
    // values and not in whole words.
    EXPECT_EQ(AncWordsUnpack(b.data(), b.size(), w, 4), 4u);  // bounded by the room given
    EXPECT_EQ(AncWordsUnpack(b.data(), 3, w, 8), 0u);
}

TEST(PayloadRecords, DolbyPieceIsCheckedAgainstPayloadAndBlock)
{
    auto piece = [](uint16_t total, uint16_t offset, uint16_t length, size_t carried) {
        // The 7 here is the kind; the 7 in the resize is the header size, one kind byte plus three
        // 16-bit fields. carried is separate from length so that a payload can be shorter or
        // longer than the piece it announces.
        Bytes b{7};
        PutLe16(b, total);
        PutLe16(b, offset);
        PutLe16(b, length);
        b.resize(7 + carried, 0x5A);
        return b;
    };
    struct Case {
        const char* name;
        Bytes payload;
        bool ok;
    } const cases[] = {
        {"whole block", piece(100, 0, 100, 100), true},
        {"last piece", piece(49152, 49000, 152, 152), true},
        {"longer payload than piece", piece(100, 10, 20, 40), true},
        {"block above 49152", piece(49153, 0, 10, 10), false},
        {"piece longer than the payload", piece(1000, 0, 500, 499), false},
        {"piece past the block", piece(100, 90, 20, 20), false},
        {"header cut", Bytes{7, 1, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        DolbyPiece d{};
        Bytes exact = c.payload;
        EXPECT_EQ(DolbyPieceUnpack(exact.data(), exact.size(), d), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(d.kind, 7);
            // The piece is not copied: data points into the payload just behind the header, so the
            // payload must outlive d.
            EXPECT_EQ(d.data, exact.data() + 7);
        }
    }
}

TEST(PayloadRecords, PathInformationRecords)
{
    Bytes p;
    PutPathRecord(p, PATH_IFNAME, Bytes{'e', 't', 'h', '0'});
    Bytes clock;
    PutLe32(clock, 1700000000);
    PutLe32(clock, 250000);
    PutPathRecord(p, PATH_CLOCK, clock);
    Bytes report;
    PutLe16(report, 65530);
    PutLe16(report, 2);
    report.push_back(0x05);  // 65530 and 65532
    report.push_back(0x80);  // 65530 + 15 = 9 after the wrap
    PutPathRecord(p, PATH_SEQREPORT, report);
    PutPathRecord(p, 9, Bytes(3, 0));  // unknown kind: skipped by its length

    CPathInfo walk(p.data(), p.size());
    PathInfoRecord r;
    int n = 0;
    while (walk.Next(r)) {
        n++;
        if (r.kind == PATH_CLOCK) {
            uint32_t s, us;
            ASSERT_TRUE(PathInfoClock(r, &s, &us));
            EXPECT_EQ(s, 1700000000u);
            EXPECT_EQ(us, 250000u);
        } else if (r.kind == PATH_SEQREPORT) {
            PathSeqReport rep;
            ASSERT_TRUE(PathInfoSeqReport(r, rep));
            EXPECT_EQ(rep.first, 65530);
            EXPECT_TRUE(rep.Sent(0));
            EXPECT_FALSE(rep.Sent(1));
            EXPECT_TRUE(rep.Sent(2));
            EXPECT_TRUE(rep.Sent(15));
            EXPECT_FALSE(rep.Sent(16));  // beyond the bitmap
        }
    }
    // Next returns the record of unknown kind as well, so a caller has to test kind before
    // decoding.
    EXPECT_EQ(n, 4);

    // short kind-2 and kind-3 values, a bitmap longer than its record, a record past the payload
    PathInfoRecord shortClock{PATH_CLOCK, 7, clock.data()};
    EXPECT_FALSE(PathInfoClock(shortClock, nullptr, nullptr));
    PathSeqReport rep;
    PathInfoRecord shortReport{PATH_SEQREPORT, 3, report.data()};
    EXPECT_FALSE(PathInfoSeqReport(shortReport, rep));
    // Five bytes leave one for a bitmap whose count field says 2. The buffer itself holds both, so
    // the refusal rests on the record's length alone.
    PathInfoRecord longBitmap{PATH_SEQREPORT, 5, report.data()};
    EXPECT_FALSE(PathInfoSeqReport(longBitmap, rep));
    // Nine bytes hold the eth0 record but not the 8-byte clock value after it.
    Bytes cut(p.begin(), p.begin() + 9);
    CPathInfo walk2(cut.data(), cut.size());
    n = 0;
    while (walk2.Next(r))
        n++;
    EXPECT_EQ(n, 1);
}

}  // namespace
