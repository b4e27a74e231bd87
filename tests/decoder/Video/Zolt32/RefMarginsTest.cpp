// The margins of the reference pictures above and below a slice: from the neighbouring slices
// where they are at least 64 lines high, else mirrored; previous and older pictures each when the
// frame types before ask for it; P-frame chroma below from the neighbour's bytes a luma line apart.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Video/Zolt32/FrameHeader.h"
#include "decoder/Video/Zolt32/LibraryInit.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"
#include "Video/Zolt32/RefMargins.h"

using namespace zolt3;

namespace {

// A margin line expected to stay unwritten is tested by its first byte only, while copied lines
// are compared over their full width.
constexpr uint8_t kUntouched = 0xEE;

enum Source {
    kKept,       // not written
    kMirror,     // the slice's own lines, mirrored
    kNeighbour,  // the neighbour's lines
    kLumaApart,  // the lower neighbour's chroma bytes one luma line apart (P frames)
};

// A 32-pixel-wide decompressor whose two reference pictures hold known content, so a copied margin
// line can be traced to the plane and line it came from.
struct Slice : zolt3test::OwnedDecompressor {
    Slice(int height, EColorSampling sampling, int tag)
    {
        // Fatal gtest assertions can't be used in a constructor, so a failed initialisation is
        // reported here but doesn't stop the fill below.
        EXPECT_EQ(CodecDecompressInitDirect(d.get(), 32, height, sampling, ENCODING_YCC, 0), 0);
        // Every line of every plane different, margins marked.
        for (CodecFrame* f : {&d->previous, &d->older})
            for (int c = 0; c < 3; ++c) {
                uint8_t* plane = PlaneOf(*f, c);
                const int w = PlaneWidth(d.get(), c), h = PlaneHeight(d.get(), c);
                // Marks 40 lines on each side, more than the 31 a margin can have, so the first
                // line past the margin still holds the marker. The fill also covers the plane
                // itself, so it has to come before the pattern.
                std::memset(plane - 40 * w, kUntouched, size_t(w) * (h + 80));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        plane[y * w + x] = uint8_t(x * 7 + y * 13 + tag * 101 + (f == &d->older) * 53 + c * 29);
                // Steps of 3 keep slices built with tags 1, 2 and 3 apart: the first uses 1, 4, 7
                // and so on, the second 2, 5, 8, so no two planes share a tag.
                tag += 3;
            }
    }
};

struct Expect {
    Source above, below;
};

// Checks the lines above and below one plane of the middle slice.
void CheckPlane(const CSlice* s, const CodecFrame& own, const CodecFrame* up, const CodecFrame* down, int c,
                Expect e, const char* what)
{
    SCOPED_TRACE(testing::Message() << what << " component " << c);
    const int w = PlaneWidth(s, c), h = PlaneHeight(s, c);
    // Chroma of full height (4:2:2 and 4:4:4) has the same 31 margin lines as luma; the
    // half-height chroma of 4:2:0 has 15.
    const int lines = c == 0 || h == s->height ? 31 : 15;
    const uint8_t* plane = PlaneOf(own, c);
    for (int k = 1; k <= lines; ++k) {
        const uint8_t* src = e.above == kMirror ? plane + k * w : e.above == kNeighbour ? PlaneOf(*up, c) + (h - k) * w : nullptr;
        if (src)
            EXPECT_EQ(std::memcmp(plane - k * w, src, size_t(w)), 0) << "line " << -k;
        else
            EXPECT_EQ(plane[-k * w], kUntouched) << "line " << -k;
    }
    for (int k = 1; k <= lines; ++k) {
        const uint8_t* src = nullptr;
        switch (e.below) {
        case kMirror: src = plane + (h - 1 - k) * w; break;
        case kNeighbour: src = PlaneOf(*down, c) + (k - 1) * w; break;
        case kLumaApart: src = PlaneOf(*down, c) + (s->width - w) + (k - 1) * s->width; break;
        case kKept: break;
        }
        if (src)
            EXPECT_EQ(std::memcmp(plane + (h - 1 + k) * w, src, size_t(w)), 0) << "line " << h - 1 + k;
        else
            EXPECT_EQ(plane[(h - 1 + k) * w], kUntouched) << "line " << h - 1 + k;
    }
    // Nothing beyond the margin.
    EXPECT_EQ(plane[-(lines + 1) * w], kUntouched);
    EXPECT_EQ(plane[(h + lines) * w], kUntouched);
}

TEST(RefMargins, SourcesFollowNeighboursAndFrameTypes)
{
    const struct {
        const char* what;
        EColorSampling sampling;
        bool rFrame, last, beforeLast;
        int upperHeight, lowerHeight;  // 0: no neighbour
        // A neighbour's flag affects the older picture on its own side only, and only if the
        // neighbour is tall enough: the short neighbours have both flags set, yet the older
        // margins stay unwritten.
        bool upperLast, lowerLast;
        Expect previousLuma, olderLuma, previousChroma, olderChroma;
    } cases[] = {
        {"P after P, tall neighbours", SAMPLING_420, false, false, false, 64, 64, false, false,
         {kNeighbour, kNeighbour}, {kKept, kKept}, {kNeighbour, kLumaApart}, {kKept, kNeighbour}},
        {"R after P, tall neighbours", SAMPLING_420, true, false, false, 64, 64, false, false,
         {kNeighbour, kNeighbour}, {kKept, kKept}, {kNeighbour, kNeighbour}, {kKept, kKept}},
        {"P 4:2:2", SAMPLING_422, false, false, false, 64, 64, false, false,
         {kNeighbour, kNeighbour}, {kKept, kKept}, {kNeighbour, kLumaApart}, {kKept, kNeighbour}},
        {"P 4:4:4", SAMPLING_444, false, false, false, 64, 64, false, false,
         {kNeighbour, kNeighbour}, {kKept, kKept}, {kNeighbour, kNeighbour}, {kKept, kNeighbour}},
        {"after an I frame", SAMPLING_420, false, true, false, 64, 64, false, false,
         {kKept, kKept}, {kNeighbour, kNeighbour}, {kKept, kKept}, {kNeighbour, kNeighbour}},
        {"two after an I frame", SAMPLING_422, true, false, true, 64, 64, false, false,
         {kNeighbour, kNeighbour}, {kNeighbour, kNeighbour}, {kNeighbour, kNeighbour}, {kNeighbour, kNeighbour}},
        {"short neighbours", SAMPLING_420, false, false, false, 48, 48, true, true,
         {kMirror, kMirror}, {kKept, kKept}, {kMirror, kMirror}, {kKept, kKept}},
        {"no neighbours, after an I frame", SAMPLING_444, true, true, false, 0, 0, false, false,
         {kKept, kKept}, {kMirror, kMirror}, {kKept, kKept}, {kMirror, kMirror}},
        {"neighbours after their I frames", SAMPLING_420, true, false, false, 64, 64, true, true,
         {kNeighbour, kNeighbour}, {kNeighbour, kNeighbour}, {kNeighbour, kNeighbour}, {kNeighbour, kNeighbour}},
        {"only the upper one after its I frame", SAMPLING_420, true, false, false, 64, 64, true, false,
         {kNeighbour, kNeighbour}, {kNeighbour, kKept}, {kNeighbour, kNeighbour}, {kNeighbour, kKept}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the middle slice, which is handed raw pointers to them, so they are
        // destroyed after it.
        std::unique_ptr<Slice> upper, lower;
        if (c.upperHeight)
            upper = std::make_unique<Slice>(c.upperHeight, c.sampling, 1);
        if (c.lowerHeight)
            lower = std::make_unique<Slice>(c.lowerHeight, c.sampling, 2);
        Slice middle(64, c.sampling, 3);
        middle.d->SetSlice(1, 64, 0, upper ? upper->d.get() : nullptr, lower ? lower->d.get() : nullptr);
        middle.d->frameType = c.rFrame ? kFrameR : kFrameP;
        middle.d->refreshPresent = c.rFrame;
        middle.d->lastWasIntra = c.last;
        middle.d->beforeLastWasIntra = c.beforeLast;
        // The neighbours' flags must be set before the call to ApproxPrepare, since the expected
        // older margins depend on them.
        if (upper)
            upper->d->lastWasIntra = c.upperLast;
        if (lower)
            lower->d->lastWasIntra = c.lowerLast;
        EXPECT_EQ(ApproxPrepare(middle.d.get()), 0);

        const CSlice* s = middle.d.get();
        const CodecFrame* upPrevious = upper ? &upper->d->previous : nullptr;
        const CodecFrame* downPrevious = lower ? &lower->d->previous : nullptr;
        const CodecFrame* upOlder = upper ? &upper->d->older : nullptr;
        const CodecFrame* downOlder = lower ? &lower->d->older : nullptr;
        CheckPlane(s, s->previous, upPrevious, downPrevious, 0, c.previousLuma, "previous");
        CheckPlane(s, s->older, upOlder, downOlder, 0, c.olderLuma, "older");
        for (int component : {1, 2}) {
            CheckPlane(s, s->previous, upPrevious, downPrevious, component, c.previousChroma, "previous");
            CheckPlane(s, s->older, upOlder, downOlder, component, c.olderChroma, "older");
        }
    }
}

// Slices of 16 lines mirror as often as their 31 margin lines need: each margin line is the line
// it reflects to about the first and last line, again and again.
TEST(RefMargins, ShortSlicesReflectRepeatedly)
{
    Slice s(16, SAMPLING_444, 5);
    s.d->lastWasIntra = 1;  // the older picture, both margins
    MvPrepareSearchArea(s.d.get());
    const uint8_t* plane = s.d->older.luma;
    const int w = 32;
    const int above[][2] = {{1, 1}, {15, 15}, {16, 14}, {29, 1}, {30, 0}, {31, 1}};
    for (const auto& a : above)
        EXPECT_EQ(std::memcmp(plane - a[0] * w, plane + a[1] * w, size_t(w)), 0) << "line " << -a[0];
    const int below[][2] = {{1, 14}, {15, 0}, {16, 1}, {30, 15}, {31, 14}};
    for (const auto& b : below)
        EXPECT_EQ(std::memcmp(plane + (15 + b[0]) * w, plane + b[1] * w, size_t(w)), 0) << "line " << 15 + b[0];
}

// An upper neighbour of another height lends its own last lines.
TEST(RefMargins, TallerUpperNeighbourLendsItsLastLines)
{
    Slice upper(96, SAMPLING_420, 1), slice(64, SAMPLING_420, 2);
    slice.d->SetSlice(1, 96, 0, upper.d.get(), nullptr);
    ApproxPrepare(slice.d.get());
    for (int c = 0; c < 3; ++c) {
        const int w = PlaneWidth(slice.d.get(), c), nh = PlaneHeight(upper.d.get(), c);
        for (int k = 1; k <= (c ? 15 : 31); ++k)
            EXPECT_EQ(std::memcmp(PlaneOf(slice.d->previous, c) - k * w, PlaneOf(upper.d->previous, c) + (nh - k) * w,
                                  size_t(w)),
                      0)
                << "component " << c << " line " << -k;
    }
}

}  // namespace
