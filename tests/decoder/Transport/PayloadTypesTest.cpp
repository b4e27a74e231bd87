/*
 * Pins the payload type tables and the 8-byte packet header to values written out by hand. Video
 * geometry and buffer class are checked for all 256 type bytes, so a type that slips into or out
 * of a range is caught. The header is read and written back byte for byte, and sequence numbers
 * and stamps are compared across their wrap.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Transport/PayloadTypes.h"
#include "Transport/QmRtp.h"

namespace {

// Every payload type against the geometry table written out by hand.
TEST(PayloadTypes, VideoInfoCoversEveryType)
{
    struct Row {
        int first, last;
        EColorSampling sampling;
        int slices;
    };
    const Row rows[] = {{50, 50, SAMPLING_420, 1}, {51, 51, SAMPLING_422, 1}, {52, 52, SAMPLING_444, 1},
                        {64, 67, SAMPLING_420, 4}, {68, 71, SAMPLING_422, 4}, {72, 73, SAMPLING_420, 2},
                        {74, 75, SAMPLING_422, 2}, {76, 77, SAMPLING_444, 2}, {80, 87, SAMPLING_420, 8},
                        {88, 95, SAMPLING_422, 8}, {96, 99, SAMPLING_444, 4}, {100, 107, SAMPLING_444, 8}};
    for (int t = 0; t < 256; t++) {
        const Row* hit = nullptr;
        for (const Row& r : rows)
            if (t >= r.first && t <= r.last)
                hit = &r;
        EColorSampling s = SAMPLING_444;
        // Starting at -1 makes the zeros expected after a refused type prove that the call wrote
        // them. For an accepted type, index counts from the start of its range: 83 lies in 80 to
        // 87, which gives 8 slices and index 3.
        int slices = -1, index = -1;
        bool ok = PAYLOAD_VideoInfo(uint8_t(t), &s, &slices, &index);
        ASSERT_EQ(ok, hit != nullptr) << t;
        if (hit) {
            EXPECT_EQ(s, hit->sampling) << t;
            EXPECT_EQ(slices, hit->slices) << t;
            EXPECT_EQ(index, t - hit->first) << t;
        } else {
            EXPECT_EQ(int(s), 0) << t;
            EXPECT_EQ(slices, 0) << t;
            EXPECT_EQ(index, 0) << t;
        }
    }
    // null outputs are allowed
    EXPECT_TRUE(PAYLOAD_VideoInfo(83, nullptr, nullptr, nullptr));
    for (int t : {48, 49, 53, 63, 78, 79})
        EXPECT_FALSE(PAYLOAD_VideoInfo(uint8_t(t), nullptr, nullptr, nullptr)) << t;
}

TEST(PayloadTypes, CompactCodesAndBufferClasses)
{
    const uint8_t restored[] = {0, 50, 51, 0xA0, 0xA1, 0xA2, 0xA3, 0xB0, 0xB1, 0xB2, 0xB3, 0xFE, 0xF9, 0, 0};
    // Codes 11 and 12 restore to 0xFE and 0xF9, both of class FEC, while the bare codes fall under
    // PCLASS_OTHER below, so restoring has to come before asking for the class.
    for (int i = 1; i <= 14; i++)
        EXPECT_EQ(PAYLOAD_RestoreFake[i], restored[i]) << i;

    // The ranges meet without gaps from 0 to 255. The class is coarser than the geometry: 53
    // counts as video here although PAYLOAD_VideoInfo refuses it.
    struct {
        int first, last;
        EPayloadClass cls;
    } const ranges[] = {{0, 0, PCLASS_OTHER},        {1, 2, PCLASS_VIDEO},         {3, 10, PCLASS_AUDIO},
                        {11, 31, PCLASS_OTHER},      {32, 107, PCLASS_VIDEO},      {108, 159, PCLASS_OTHER},
                        {0xA0, 0xBF, PCLASS_AUDIO},  {0xC0, 0xEB, PCLASS_OTHER},   {0xEC, 0xEC, PCLASS_VIDEO},
                        {0xED, 0xED, PCLASS_AUDIO},  {0xEE, 0xEE, PCLASS_VIDEO},   {0xEF, 0xF8, PCLASS_OTHER},
                        {0xF9, 0xF9, PCLASS_FEC},    {0xFA, 0xFD, PCLASS_OTHER},   {0xFE, 0xFE, PCLASS_FEC},
                        {0xFF, 0xFF, PCLASS_OTHER}};
    for (const auto& r : ranges)
        for (int t = r.first; t <= r.last; t++)
            EXPECT_EQ(PAYLOAD_Class(uint8_t(t)), r.cls) << t;
}

TEST(QmRtp, HeaderIsLittleEndianAndNeedsEightBytes)
{
    const uint8_t wire[] = {0x34, 0x12, 0x07, 0xFD, 0x78, 0x56, 0x34, 0x12, 0xEE};
    QM_RTP h{};
    EXPECT_FALSE(h.Read(wire, 7));
    EXPECT_FALSE(h.Read(nullptr, 8));
    ASSERT_TRUE(h.Read(wire, sizeof wire));
    EXPECT_EQ(h.seq, 0x1234);
    EXPECT_EQ(h.stream, 7);
    EXPECT_EQ(h.type, 0xFD);
    EXPECT_EQ(h.stamp, 0x12345678u);
    uint8_t out[8];
    h.Write(out);
    EXPECT_EQ(0, memcmp(out, wire, 8));
}

TEST(QmRtp, ModularOrderAcrossTheWrap)
{
    EXPECT_TRUE(SeqBefore(65535, 0));
    // Through the wrap, 100 lies 636 steps after 65000, the shorter way round, so 65000 comes
    // first.
    EXPECT_TRUE(SeqBefore(65000, 100));
    EXPECT_FALSE(SeqBefore(100, 65000));
    EXPECT_FALSE(SeqBefore(5, 5));
    EXPECT_TRUE(StampBefore(0xFFFFFFF0u, 0x10));
    EXPECT_FALSE(StampBefore(0x10, 0xFFFFFFF0u));
    EXPECT_FALSE(StampBefore(7, 7));
}

}  // namespace
