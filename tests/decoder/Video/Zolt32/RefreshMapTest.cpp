// The refresh section of R frames: its bounds, the map and window it gives, and the picture
// state the refresh position moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Video/Zolt32/FrameHeader.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "decoder/Video/Zolt32/MiniSlice.h"
#include "decoder/Video/Zolt32/PredictedFrameKit.h"
#include "Video/Zolt32/RefreshMap.h"
#include "Video/Zolt32/Sections.h"

using namespace zolt3;

namespace {

enum Form { kStored, kPacked };

std::vector<uint8_t> Section(const std::vector<uint8_t>& body, Form form)
{
    zolt3w::Section s;
    if (form == kPacked)
        zolt3w::PackedSection(62, body.data(), body.size(), s);
    else
        zolt3w::StoredSection(62, body.data(), body.size(), s);
    std::vector<uint8_t> out;
    zolt3w::AppendSection(s, out);
    return out;
}

std::string MapOf(const CSlice& s)
{
    std::string m;
    for (int i = 0; i < (s.width / 16) * (s.height / 16); ++i)
        m += char('0' + s.refreshMap[i]);
    return m;
}

// A 2 x 4 macroblock slice (M = 8), macroblocks counted column by column.
TEST(RefreshSection, MapWindowAndBounds)
{
    const struct {
        int p, n, third;
        Form form;
        const char* map;  // null: refused
        FallBorder window;
    } cases[] = {
        {5, 2, -1, kStored, "11133000", {32, 16, 16}},
        {0, 8, -1, kStored, "33333333", {32, 64, 32}},
        {0, 0, -1, kStored, "11111111", {32, 64, 32}},
        {4, 4, -1, kStored, "33330000", {16, 64, 16}},
        {1, 1, 0, kStored, "30000000", {16, 16, 0}},
        {5, 2, -1, kPacked, "11133000", {32, 16, 16}},  // the rest of the packed buffer reads 0
        {8, 0, -1, kStored, nullptr, {}},               // position past the last macroblock
        {3, 9, -1, kStored, nullptr, {}},               // more than the slice has
        {3, 4, -1, kStored, nullptr, {}},               // the window would start before the first
        {5, 2, 1, kStored, nullptr, {}},
        {5, 2, 7, kPacked, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << c.p << " n " << c.n << " third " << c.third << " form " << c.form);
        minislice::MiniSlice m(32, 64, SAMPLING_420);
        m.s.frameType = kFrameR;
        m.s.refreshPos = 2;
        m.s.refreshWindow = FallBorder{1, 2, 3};
        std::fill(m.refreshMap.begin(), m.refreshMap.end(), 9);
        const std::vector<uint8_t> section = Section(zolt3test::RefreshSection(c.p, c.n, c.third), c.form);
        const int used = RecycleDataExtract(section.data(), section.data() + section.size(), &m.s);
        EXPECT_EQ(m.s.refreshPresent, 1);
        if (!c.map) {
            EXPECT_EQ(used, 0);
            EXPECT_EQ(MapOf(m.s), "99999999");  // a refused section changes nothing
            EXPECT_EQ(m.s.refreshPos, 2);
            EXPECT_EQ(m.s.refreshWindow.columnEnd, 1);
            continue;
        }
        EXPECT_EQ(used, int(section.size()));
        EXPECT_EQ(MapOf(m.s), c.map);
        EXPECT_EQ(m.s.refreshPos, c.p);
        EXPECT_EQ(m.s.refreshCount, c.n);
        EXPECT_EQ(m.s.refreshWindow.columnEnd, c.window.columnEnd);
        EXPECT_EQ(m.s.refreshWindow.rowEnd, c.window.rowEnd);
        EXPECT_EQ(m.s.refreshWindow.columnStart, c.window.columnStart);
        EXPECT_EQ(m.refreshMap[8], 9);  // entries past the slice's macroblocks stay
    }

    // Larger than the section's 16-byte buffer, or past the frame.
    minislice::MiniSlice m(32, 64, SAMPLING_420);
    m.s.frameType = kFrameR;
    std::vector<uint8_t> big = Section(std::vector<uint8_t>(18, 0), kStored);
    EXPECT_EQ(RecycleDataExtract(big.data(), big.data() + big.size(), &m.s), 0);
    std::vector<uint8_t> cut = Section(zolt3test::RefreshSection(1, 1), kStored);
    EXPECT_EQ(RecycleDataExtract(cut.data(), cut.data() + cut.size() - 1, &m.s), 0);

    // P frames clear the map and the position and read nothing.
    m.s.frameType = kFrameP;
    std::fill(m.refreshMap.begin(), m.refreshMap.end(), 3);
    m.s.refreshPos = 4;
    EXPECT_EQ(RecycleDataExtract(nullptr, nullptr, &m.s), 0);
    EXPECT_EQ(MapOf(m.s), "00000000");
    EXPECT_EQ(m.s.refreshPos, 0);
    EXPECT_EQ(m.s.refreshPresent, 0);
}

// The picture state over sequences of refresh positions: a whole refresh (position 0 with every
// macroblock) makes a picture valid only when the position before was 0; a refresh that starts
// elsewhere from an invalid picture rebuilds it until the next position 0.
TEST(RefreshSection, PictureStateFollowsThePosition)
{
    struct Step {
        int type, p, n, state;
    };
    const int P = kFrameP, R = kFrameR;
    const struct {
        int state, position;  // before the sequence; position -1 right after an initialisation
        std::vector<Step> steps;
    } cases[] = {
        {0, -1, {{R, 0, 8, 0}, {R, 0, 8, 2}}},
        {0, -1, {{P, 0, 0, 0}, {R, 0, 8, 2}}},
        {0, 0, {{R, 0, 3, 0}, {R, 4, 3, 1}, {R, 7, 3, 1}, {R, 2, 1, 1}, {R, 0, 1, 2}}},
        {0, 3, {{R, 5, 2, 0}, {R, 0, 8, 0}, {R, 0, 8, 2}}},
        {1, 3, {{R, 6, 2, 1}, {R, 0, 1, 2}, {R, 5, 5, 2}}},
        {2, 0, {{R, 5, 2, 2}, {P, 0, 0, 2}}},
    };
    for (const auto& c : cases) {
        minislice::MiniSlice m(32, 64, SAMPLING_420);
        m.s.dirtyState = c.state;
        m.s.refreshPos = c.position;
        int i = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(testing::Message() << "from state " << c.state << " position " << c.position << ", step " << i++);
            m.s.frameType = s.type;
            const std::vector<uint8_t> section = Section(zolt3test::RefreshSection(s.p, s.n), kStored);
            const int used = RecycleDataExtract(section.data(), section.data() + section.size(), &m.s);
            EXPECT_EQ(used, s.type == R ? int(section.size()) : 0);
            EXPECT_EQ(m.s.dirtyState, s.state);
        }
    }
}

}  // namespace
