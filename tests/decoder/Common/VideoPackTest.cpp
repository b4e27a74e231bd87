/*
 * Checks the functions that describe a video pack code: its text, layout class, bit depth,
 * sampling and encoding, the bytes of one line and the offset of a pixel in it. Tables of cases
 * are compared with fixed results, and the tests share no state.
 */
#include "Common/VideoPack.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(VideoPack, CodeSpellsItsNameInMemory)
{
    // The first letter sits in the lowest byte: 0x55 is U, then 0x59 Y, 0x56 V, 0x59 Y. The memory
    // comparison below therefore relies on little-endian byte order.
    EXPECT_EQ(VP_UYVY, 0x59565955u);
    VideoPack v = VP_V210;
    EXPECT_EQ(memcmp(&v, "V210", 4), 0);
}

TEST(VideoPack, TextsAndClassification)
{
    struct Case {
        VideoPack pack;
        // The text can differ from the code's letters, as PR12 for VP_R12B. An unknown code such
        // as XYZW gives UNKW and otherwise the same answers as VP_NULL.
        const char* text;
        bool packed, planar, biplan;
        int bits;
        EColorSampling sampling;
        EColorEncoding encoding;
    } cases[] = {
        {VP_UYVY, "UYVY", true, false, false, 8, SAMPLING_422, ENCODING_YCC},
        {VP_V210, "V210", true, false, false, 10, SAMPLING_422, ENCODING_YCC},
        {VP_P412, "P412", true, false, false, 12, SAMPLING_444, ENCODING_YCC},
        {VP_L565, "L565", true, false, false, 6, SAMPLING_444, ENCODING_RGB},
        {VP_BGRA, "BGRA", true, false, false, 8, SAMPLING_444, ENCODING_RGB},
        {VP_R10L, "R10L", true, false, false, 10, SAMPLING_444, ENCODING_RGB},
        {VP_R12B, "PR12", true, false, false, 12, SAMPLING_444, ENCODING_RGB},
        {VP_R12L, "R12L", true, false, false, 12, SAMPLING_444, ENCODING_RGB},
        {VP_A46L, "A46L", true, false, false, 16, SAMPLING_444, ENCODING_RGB},
        {VP_YV12, "YV12", false, true, false, 8, SAMPLING_420, ENCODING_YCC},
        {VP_I422, "I422", false, true, false, 8, SAMPLING_422, ENCODING_YCC},
        {VP_PLAN, "PLAN", false, true, false, 8, SAMPLING_444, ENCODING_YCC},
        {VP_NV21, "NV21", false, false, true, 8, SAMPLING_420, ENCODING_YCC},
        {VP_NV61, "NV61", false, false, true, 8, SAMPLING_422, ENCODING_YCC},
        {VP_NV42, "NV42", false, false, true, 8, SAMPLING_444, ENCODING_YCC},
        {VP_P216, "P216", false, false, true, 16, SAMPLING_422, ENCODING_YCC},
        {VP_RF16, "RF16", false, false, false, 16, SAMPLING_444, ENCODING_RGB},
        {VP_RAW0, "RAW", false, false, false, 8, SAMPLING_444, ENCODING_YCC},
        {VP_MJPG, "JPEG", false, false, false, 8, SAMPLING_444, ENCODING_YCC},
        {VP_QTFR, "QT", false, false, false, 8, SAMPLING_444, ENCODING_YCC},
        {VP_DVFR, "DV", false, false, false, 8, SAMPLING_444, ENCODING_YCC},
        {VP_NULL, "NULL", false, false, false, 8, SAMPLING_444, ENCODING_YCC},
        {MakeVideoPack("XYZW"), "UNKW", false, false, false, 8, SAMPLING_444, ENCODING_YCC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(TextVideoPack(c.pack), c.text);
        EXPECT_EQ(VideoPackIsPacked(c.pack), c.packed);
        EXPECT_EQ(VideoPackIsPlanar(c.pack), c.planar);
        EXPECT_EQ(VideoPackIsBiplan(c.pack), c.biplan);
        EXPECT_EQ(VideoPackBitwide(c.pack), c.bits);
        EXPECT_EQ(VideoPackSampling(c.pack), c.sampling);
        EXPECT_EQ(VideoPackEncoding(c.pack), c.encoding);
    }
}

TEST(VideoPack, LineBytesPadToTheLineAlignment)
{
    // The width is rounded up to whole pixel groups, then to the line alignment if the pack has
    // one. V210 keeps 6 pixels in 16 bytes: 1280 pixels take 214 groups, 3424 bytes, padded to
    // 3456, a multiple of 128. NV12, PLAN and widths below 1 give 0.
    struct Case {
        VideoPack pack;
        int width, bytes;
    } cases[] = {
        {VP_V210, 1920, 5120}, {VP_V210, 1280, 3456}, {VP_V210, 1, 128},   {VP_R210, 1920, 7680},
        {VP_R210, 1000, 4096}, {VP_R10B, 65, 512},    {VP_UYVY, 1279, 2560}, {VP_UYVY, 1280, 2560},
        {VP_P410, 5, 30},      {VP_PR10, 4, 15},      {VP_R12B, 3, 18},    {VP_B64A, 3, 24},
        {VP_UYV8, 7, 21},      {VP_NV12, 1920, 0},    {VP_PLAN, 1920, 0},  {VP_UYVY, 0, 0},
        {VP_UYVY, -2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoPackLineBytes(c.pack, c.width), c.bytes) << TextVideoPack(c.pack) << " " << c.width;
}

TEST(VideoPack, PixelOffsetsByWholeGroups)
{
    struct Case {
        VideoPack pack;
        int column;
        // Decides the rounding inside a group: V210 column 7 gives byte 16 and pixel 6, or byte 32
        // and pixel 12 when rounded up. Column 6 is a group edge and stays put.
        bool up;
        int offset, reached;
    } cases[] = {
        {VP_V210, 7, false, 16, 6}, {VP_V210, 7, true, 32, 12}, {VP_V210, 6, true, 16, 6},
        {VP_UYVY, 960, false, 1920, 960}, {VP_UYVY, 3, true, 8, 4}, {VP_P410, 9, false, 30, 8},
        {VP_R210, 10, false, 40, 10}, {VP_NV12, 7, false, 0, 0}, {VP_PLAN, 7, true, 0, 0},
        {VP_UYVY, -4, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that rows expecting 0 fail if the function leaves it unwritten.
        int reached = -1;
        EXPECT_EQ(VideoPackPixlOffset(c.pack, c.column, c.up, &reached), c.offset)
            << TextVideoPack(c.pack) << " " << c.column;
        EXPECT_EQ(reached, c.reached);
    }
    EXPECT_EQ(VideoPackPixlOffset(VP_V210, 12, false, nullptr), 32);
}

}  // namespace
