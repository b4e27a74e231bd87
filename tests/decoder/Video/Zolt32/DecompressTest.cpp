/*
 * Drives the slice decompressor with hand-built frames that carry a header and zero bytes, so the
 * checks reach headers, limits, buffer layout and picture bookkeeping, not decoded image content.
 * A test usually makes a constructed decompressor, initialises it through AutoInit or
 * CodecInitCommon, then calls Decompress or PostProcess and reads the public fields. Three picture
 * buffers run through the tests: current, previous and spare, with older and target as aliases of
 * them. Where a test needs a finished frame, it sets frameType and framePending by hand before
 * PostProcess.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Zolt3Decompress.h"
#include "Video/Zolt32/ZoltLib3.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"

using namespace zolt3;

namespace {

// A slice frame of the given size word: header, then zero bytes up to size + 4.
std::vector<uint8_t> FrameOf(uint32_t size, int type, int widthIndex, int heightIndex)
{
    // The floor of 3 keeps room for the header whatever the size word says: a size of 2 still
    // gives 7 bytes, enough for the type byte at 4 and the 16-bit word at 5 and 6. A size of 100
    // gives 104 bytes.
    std::vector<uint8_t> f(size_t(std::max<uint32_t>(size, 3)) + 4, 0);
    WrLe32(f.data(), size);
    f[4] = kFrameTypeByte;
    // The type takes the top two bits, then six bits for each index, with the lowest two left
    // zero. Type 3 at 64x32 is 0xC000 | 0x0500 | 0x0008 = 0xC508, stored as 08 C5. An index above
    // 63 would spill into the field above it.
    WrLe16(f.data() + 5, uint16_t(type << 14 | widthIndex << 8 | heightIndex << 2));
    return f;
}

// The names give the size in pixels and the values are the header's index for it, so they belong
// in FrameOf and not in calls that take a width or height.
enum { k16 = 0, k32 = 2, k64 = 5, k576 = 39, k640 = 41, k1920 = 55, k3840 = 61, k4096 = 62 };

// One decompressor with its block, as the codec host holds it.
struct Slice : zolt3test::OwnedDecompressor {
    // The base has already attempted construction when this body runs. EXPECT is used because
    // ASSERT returns from the function, which a constructor does not allow; a failure is recorded
    // and the test goes on.
    Slice() { EXPECT_EQ(constructed, 0); }
};

bool AllEqual(const uint8_t* p, size_t n, uint8_t v)
{
    return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}

TEST(ZoltLibRecord, Zolt3Values)
{
    EXPECT_EQ(extCall.version, 3205u);
    EXPECT_EQ(extCall.generation, 3u);
    EXPECT_EQ(extCall.spare, 2u);
    EXPECT_EQ(extCall.maxBits, 8u);
    EXPECT_EQ(extCall.maxWidth, 4096u);
    EXPECT_EQ(extCall.maxSliceHeight, 576u);
    // This is the product of the two limits above: 4096 * 576 = 2359296 = 0x240000. Changing one
    // of them means changing this too.
    EXPECT_EQ(extCall.maxPixels, 0x240000u);
    EXPECT_EQ(extCall.maxSlices, 8u);
    EXPECT_EQ(extCall.maxFrameBytes, 510000u);
    EXPECT_EQ(extCall.packetStride, 2000u);
    EXPECT_EQ(extCall.CodecResolution(1366, 1), 1440u);
    extCall.CodecLibInit(0);
    EXPECT_TRUE(wasInit);
}

TEST(Zolt3Decompress, ConstructNeedsTheWholeBlock)
{
    std::unique_ptr<ZoltDecompress> d(extCall.CreateInstance());
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->IsConstructed());
    int size = d->MemorySize();
    std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(size)]);
    // One byte short is refused, and so is a null block of the right size. Neither attempt spoils
    // the object, since the same one is constructed successfully at the end.
    EXPECT_EQ(d->Construct(block.get(), size - 1), -1);
    EXPECT_FALSE(d->IsConstructed());
    EXPECT_EQ(d->Construct(nullptr, size), -1);
    EXPECT_FALSE(d->IsConstructed());
    // Nothing to initialise or decode into before construction.
    auto f = FrameOf(100, 0, k64, k64);
    EXPECT_EQ(d->Reset(), -1);
    EXPECT_EQ(d->AutoInit(f.data(), SAMPLING_420, ENCODING_YCC, 0), -1);
    // Decompress reports failure as 0, unlike the negative codes of its neighbours, because its
    // result is otherwise a byte count.
    EXPECT_EQ(d->Decompress(f.data()), 0);
    EXPECT_EQ(d->Construct(block.get(), size), 0);
    EXPECT_TRUE(d->IsConstructed());
}

TEST(Zolt3Decompress, ResetFillsEveryPictureWith128)
{
    Slice s;
    // Filling with 7 first proves that the 128s found later were written by this Reset and were
    // not left over from construction.
    for (const CodecFrame* f : {&s.d->previous, &s.d->current, &s.d->spare})
        std::fill(f->block, f->block + f->blockSize, uint8_t(7));
    EXPECT_EQ(s.d->Reset(), 0);
    EXPECT_EQ(s.d->Dim(), (VideoDim{0, 0}));
    for (const CodecFrame* f : {&s.d->previous, &s.d->current, &s.d->spare})
        EXPECT_TRUE(AllEqual(f->block, f->blockSize, 128));
    EXPECT_EQ(s.d->dirtyState, kPictureNone);
    EXPECT_EQ(s.d->refreshPos, -1);
    // Both are aliases, not further buffers: with no picture decoded yet, older shares the spare
    // buffer and target is the one to be written next.
    EXPECT_EQ(s.d->older.block, s.d->spare.block);
    EXPECT_EQ(s.d->target.block, s.d->current.block);
    // Slot 254 starts 508000 into the area, and its 2000 bytes end at 510000, the largest frame
    // size the library record gives.
    EXPECT_EQ(s.d->packetSlots[254], s.d->packetArea + 254 * 2000);
}

TEST(Zolt3Decompress, InitialisationLimits)
{
    Slice s;
    // The chroma sizes show what sampling means here: 0 halves both dimensions, 1 halves the
    // width, 2 halves neither. They default to 0 so refused rows can leave them out. An empty 0x0
    // slice is accepted, while 1366 = 85 * 16 + 6 is refused for its remainder.
    struct Case {
        int width, height, sampling, result;
        int chromaWidth = 0, chromaHeight = 0;
    } cases[] = {
        {4096, 576, 0, 0, 2048, 288},
        {4096, 576, 1, 0, 2048, 576},
        {4096, 576, 2, 0, 4096, 576},
        {1920, 576, 0, 0, 960, 288},
        {0, 0, 0, 0, 0, 0},
        {4096, 577, 0, -7},
        {4097, 8, 0, -7},
        {4096, 592, 0, -7},
        {-16, 16, 0, -7},
        // Not whole macroblocks: refused rather than decoded past the slice.
        {24, 16, 0, -7},
        {64, 600, 0, -7},
        {1366, 16, 0, -7},
        {64, 8, 0, -7},
    };
    for (const Case& c : cases) {
        int r = CodecInitCommon(s.d.get(), c.width, c.height, EColorSampling(c.sampling), ENCODING_RGB, 0, 0);
        EXPECT_EQ(r, c.result) << c.width << "x" << c.height;
        if (r == 0) {
            EXPECT_EQ(s.d->chromaWidth, c.chromaWidth);
            EXPECT_EQ(s.d->chromaHeight, c.chromaHeight);
            EXPECT_EQ(s.d->encoding, ENCODING_RGB);
            // There is one record per 8x8 block and one coefficient per sample, with the planes
            // packed back to back. At 4096x576 luma takes 36864 records; 4:2:0 adds 9216 for each
            // chroma plane, and 4:4:4 brings the total to 3 * 36864 = 110592, the case that sets
            // the buffer size.
            EXPECT_EQ(s.d->blocks[1], s.d->blocks[0] + c.width * c.height / 64);
            EXPECT_EQ(s.d->blocks[2], s.d->blocks[1] + c.chromaWidth * c.chromaHeight / 64);
            EXPECT_EQ(s.d->coefs[2], s.d->coefs[1] + c.chromaWidth * c.chromaHeight);
            // The largest slice's records and coefficients fit their buffers.
            EXPECT_LE(reinterpret_cast<uint8_t*>(s.d->blocks[2] + c.chromaWidth * c.chromaHeight / 64),
                      reinterpret_cast<uint8_t*>(s.d->blocks[0]) + kBlockRecordBytes);
            EXPECT_LE(reinterpret_cast<uint8_t*>(s.d->coefs[2] + c.chromaWidth * c.chromaHeight),
                      reinterpret_cast<uint8_t*>(s.d->coefs[0]) + kCoefBytes);
        }
    }
    // A bad sampling is refused after the dimensions were taken.
    EXPECT_EQ(CodecInitCommon(s.d.get(), 64, 32, EColorSampling(3), ENCODING_YCC, 0, 0), -5);
    EXPECT_EQ(s.d->Dim(), (VideoDim{64, 32}));
    EXPECT_EQ(CodecDecompressInitDirect(nullptr, 64, 32, SAMPLING_420, ENCODING_YCC, 0), -3);
}

TEST(Zolt3Decompress, KeepingThePicture)
{
    Slice s;
    auto f = FrameOf(100, 0, k64, k32);
    ASSERT_EQ(s.d->AutoInit(f.data(), SAMPLING_422, ENCODING_YCC, 0), 0);
    // Marks the picture valid, so the next initialisation has something to keep. The values
    // written below are markers that differ from what a reset would leave, such as 128 for samples
    // and -1 for refreshPos.
    s.d->SetDirty(false);
    s.d->current.luma[0] = 17;
    s.d->previous.luma[0] = 18;
    s.d->refreshPos = 5;
    s.d->motion[0].dual = 1;
    // The last argument asks to keep the pictures. Size and sampling are the same in the later
    // call with 0, so that flag alone decides whether the markers survive.
    ASSERT_EQ(s.d->AutoInit(f.data(), SAMPLING_422, ENCODING_YCC, 1), 0);
    EXPECT_EQ(s.d->current.luma[0], 17);
    EXPECT_EQ(s.d->previous.luma[0], 18);
    EXPECT_EQ(s.d->refreshPos, 5);
    EXPECT_EQ(s.d->dirtyState, kPictureValid);
    EXPECT_EQ(s.d->lastWasIntra, 1);
    // Keeping is treated like having just shown an intra frame: lastWasIntra is set and older
    // shares the previous picture's buffer.
    EXPECT_EQ(s.d->older.block, s.d->previous.block);
    EXPECT_EQ(s.d->motion[0].dual, 0);  // decoding state is cleared either way
    ASSERT_EQ(s.d->AutoInit(f.data(), SAMPLING_422, ENCODING_YCC, 0), 0);
    EXPECT_EQ(s.d->current.luma[0], 128);
    EXPECT_EQ(s.d->dirtyState, kPictureNone);
}

// Frame checks: size word limits, the header, and the slice limits.
TEST(Zolt3Decompress, SupportCompatibilityAndAutoInit)
{
    Slice s;
    // The error code tells which check stopped the frame: -10 for a size word outside 3 to 510000,
    // -11 for a header that does not parse, and -7 for a readable header whose dimensions exceed
    // the slice limits. IsDataSupported folds these into one false.
    struct Case {
        uint32_t size;
        int widthIndex, heightIndex;
        bool supported;
        int autoInit;
    } cases[] = {
        {510000, k1920, k576, true, 0},
        {510001, k1920, k576, false, -10},
        {2, k64, k64, false, -10},
        {3, k16, k16, true, 0},
        {100, k4096, k576, true, 0},
        {100, k3840, k576, true, 0},
        {100, k64, k640, false, -7},   // higher than a slice may be
        {100, 63, k64, false, -11},    // 4520: the header refuses it
        {100, 1, k64, false, -11},     // 24
    };
    for (const Case& c : cases) {
        auto f = FrameOf(c.size, 0, c.widthIndex, c.heightIndex);
        // A new object has no dimensions or sampling to compare with, so compatibility comes down
        // to whether the frame is supported. The shared slice would carry the format of an earlier
        // row.
        Zolt3Decompress fresh;
        EXPECT_EQ(s.d->IsDataSupported(f.data()), c.supported) << c.size << " " << c.widthIndex;
        EXPECT_EQ(fresh.IsDataCompatible(f.data(), SAMPLING_444), c.supported) << c.size;
        EXPECT_EQ(s.d->AutoInit(f.data(), SAMPLING_422, ENCODING_YCC, 0), c.autoInit) << c.size;
    }
    auto other = FrameOf(100, 0, k64, k32);
    ASSERT_EQ(s.d->AutoInit(other.data(), SAMPLING_422, ENCODING_YCC, 0), 0);
    EXPECT_EQ(s.d->Dim(), (VideoDim{64, 32}));
    // Once initialised, a frame must match both the current dimensions and the sampling passed in,
    // besides being supported itself. The next checks change one of these at a time.
    EXPECT_TRUE(s.d->IsDataCompatible(other.data(), SAMPLING_422));
    EXPECT_FALSE(s.d->IsDataCompatible(other.data(), SAMPLING_420));
    EXPECT_FALSE(s.d->IsDataCompatible(FrameOf(100, 0, k64, k64).data(), SAMPLING_422));
    EXPECT_FALSE(s.d->IsDataCompatible(FrameOf(2, 0, k64, k32).data(), SAMPLING_422));
    auto bad = FrameOf(100, 0, k64, k32);
    bad[4] = 0xD8;
    EXPECT_FALSE(s.d->IsDataCompatible(bad.data(), SAMPLING_422));
    EXPECT_EQ(s.d->AutoInit(bad.data(), SAMPLING_422, ENCODING_YCC, 0), -11);
}

TEST(Zolt3Decompress, DirtyStateAndQuality)
{
    Slice s;
    s.d->SetDirty(true);
    EXPECT_TRUE(s.d->IsDirty(false));
    s.d->SetDirty(false);
    EXPECT_FALSE(s.d->IsDirty(false));
    // Passing true invalidates the picture before answering, so the result is true straight after
    // the false above. The call changes state, and the order of these lines matters.
    EXPECT_TRUE(s.d->IsDirty(true));
    EXPECT_EQ(s.d->dirtyState, kPictureNone);
    EXPECT_TRUE(s.d->IsDirty(true));

    s.d->quant3 = 22;
    s.d->quant1 = 9;
    // Starting at -1 shows up an output that was not written. The first value follows quant3: 22
    // gives 30, and 10 gives 13 later while quant1 stays at 9. A null pointer skips that output.
    int q1 = -1, q2 = -1, q3 = -1, q4 = -1;
    s.d->LastQuality(&q1, &q2, &q3, &q4);
    EXPECT_EQ(q1, 30);
    EXPECT_EQ(q2, 30);
    EXPECT_EQ(q3, 27);
    EXPECT_EQ(q4, 27);
    s.d->LastQuality(nullptr, nullptr, nullptr, nullptr);
    s.d->quant3 = 10;
    s.d->LastQuality(&q1, nullptr, nullptr, nullptr);
    EXPECT_EQ(q1, 13);
}

TEST(Zolt3Decompress, SliceNeighbours)
{
    Slice a, b, c;
    // A decompressor that shares the interface but is not a CSlice. It overrides the whole
    // interface just so that it can be instantiated and offered as a neighbour.
    struct Foreign : ZoltDecompress {
        int MemorySize() const override { return 0; }
        bool IsConstructed() const override { return false; }
        int Construct(void*, int) override { return -1; }
        int Reset() override { return 0; }
        bool IsDataSupported(const uint8_t*) override { return false; }
        bool IsDataCompatible(const uint8_t*, EColorSampling) override { return false; }
        int AutoInit(const uint8_t*, EColorSampling, EColorEncoding, int) override { return -1; }
        void SetSlice(int, int, int, ZoltDecompress*, ZoltDecompress*) override {}
        void SetSMP(bool, int) override {}
        int Decompress(const uint8_t*) override { return 0; }
        int PostProcess() override { return 0; }
        VideoDim Dim() const override { return {}; }
        VideoSlice GetSlice(bool) const override { return {}; }
        bool IsDirty(bool) override { return true; }
        void SetDirty(bool) override {}
        void LastQuality(int*, int*, int*, int*) const override {}
    } foreign;
    b.d->SetSlice(1, 144, 0, a.d.get(), c.d.get());
    EXPECT_EQ(b.d->index, 1);
    EXPECT_EQ(b.d->top, 144);
    EXPECT_EQ(b.d->above, static_cast<CSlice*>(a.d.get()));
    EXPECT_EQ(b.d->below, static_cast<CSlice*>(c.d.get()));
    // A second call replaces both neighbours: null clears the one above, and the foreign object is
    // stored as null because it cannot be used as a CSlice.
    b.d->SetSlice(0, 0, 1, nullptr, &foreign);
    EXPECT_EQ(b.d->view, 1);
    EXPECT_EQ(b.d->above, nullptr);
    EXPECT_EQ(b.d->below, nullptr);
    b.d->SetSMP(true, 3);
    EXPECT_EQ(b.d->smp, 1);
    EXPECT_EQ(b.d->smpCount, 3);
}

TEST(Zolt3Decompress, SliceDescribesThePicture)
{
    Slice s;
    auto f = FrameOf(100, 0, k64, k32);
    for (auto [sampling, pitchC] : {std::pair{SAMPLING_420, 32}, std::pair{SAMPLING_422, 32}, std::pair{SAMPLING_444, 64}}) {
        ASSERT_EQ(s.d->AutoInit(f.data(), sampling, ENCODING_RGB, 0), 0);
        // The view number and top set here come back as viewsMinus1 and as the vertical position
        // in the description.
        s.d->SetSlice(2, 144, 1, nullptr, nullptr);
        VideoSlice now = s.d->GetSlice(false);
        EXPECT_EQ(now.width, 64);
        EXPECT_EQ(now.height, 32);
        EXPECT_EQ(now.sampling, sampling);
        EXPECT_EQ(now.bits, 8);
        EXPECT_EQ(now.rate, 0);
        EXPECT_FALSE(now.interlaced);
        EXPECT_EQ(now.viewsMinus1, 1);
        EXPECT_FALSE(now.alpha);
        EXPECT_EQ(now.encoding, ENCODING_RGB);
        EXPECT_EQ(now.lineBytes, 64);
        EXPECT_EQ(now.pitch, 64);
        EXPECT_EQ(now.lines, 32);
        EXPECT_EQ(now.pitchC, pitchC);
        // The description borrows the picture buffers instead of copying samples, which is why
        // owned is null. Its pointers keep naming the same buffers after a rotation, when those
        // buffers have changed roles.
        EXPECT_EQ(now.Y, s.d->current.luma);
        EXPECT_EQ(now.U, s.d->current.cb);
        EXPECT_EQ(now.V, s.d->current.cr);
        EXPECT_EQ(now.A, nullptr);
        EXPECT_EQ(now.owned, nullptr);
        EXPECT_EQ(now.pos, (VideoDim{0, 144}));
        VideoSlice before = s.d->GetSlice(true);
        EXPECT_EQ(before.Y, s.d->previous.luma);
        EXPECT_EQ(before.V, s.d->previous.cr);
    }
    // The picture just decoded becomes the previous one.
    uint8_t* decoded = s.d->GetSlice(false).Y;
    s.d->frameType = kFrameI;
    s.d->framePending = 1;
    s.d->PostProcess();
    EXPECT_EQ(s.d->GetSlice(true).Y, decoded);
}

// A skip frame changes nothing; a frame that fails marks the picture invalid and is not rotated in.
TEST(Zolt3Decompress, SkipAndFailedFrames)
{
    Slice s;
    auto intra = FrameOf(100, 0, k64, k32);
    ASSERT_EQ(s.d->AutoInit(intra.data(), SAMPLING_420, ENCODING_YCC, 0), 0);
    s.d->SetDirty(false);
    uint8_t* current = s.d->current.block;
    uint8_t* previous = s.d->previous.block;

    auto skip = FrameOf(3, 3, k64, k32);
    // The result is the number of bytes consumed: the size word's 3 plus its own 4. PostProcess
    // then returns 0 and leaves the buffers where they were, as a skip frame leaves nothing
    // pending.
    EXPECT_EQ(s.d->Decompress(skip.data()), 7);
    EXPECT_FALSE(s.d->IsDirty(false));
    EXPECT_EQ(s.d->PostProcess(), 0);
    EXPECT_EQ(s.d->current.block, current);
    EXPECT_EQ(s.d->previous.block, previous);

    auto broken = FrameOf(100, 0, k64, k32);
    broken[4] = 0;
    EXPECT_EQ(s.d->Decompress(broken.data()), 0);
    EXPECT_TRUE(s.d->IsDirty(false));
    s.d->frameType = kFrameI;  // even after an intra frame was last seen
    EXPECT_EQ(s.d->PostProcess(), 0);
    EXPECT_EQ(s.d->current.block, current);
    EXPECT_TRUE(s.d->IsDirty(false));

    // A skip frame of another size re-initialises the slice for it.
    s.d->current.luma[0] = 3;
    EXPECT_EQ(s.d->Decompress(FrameOf(3, 3, k32, k16).data()), 7);
    EXPECT_EQ(s.d->Dim(), (VideoDim{32, 16}));
    EXPECT_EQ(s.d->current.luma[0], 128);
}

// After a decoded frame the pictures rotate; after an intra frame older and previous are one.
TEST(Zolt3Decompress, PictureRotation)
{
    Slice s;
    ASSERT_EQ(s.d->Reset(), 0);
    uint8_t* p0 = s.d->previous.block;
    uint8_t* c0 = s.d->current.block;
    uint8_t* s0 = s.d->spare.block;
    s.d->frameType = kFrameI;
    // PostProcess rotates when this is set and clears it, which is why the repeated call at the
    // end of the test does nothing.
    s.d->framePending = 1;
    EXPECT_EQ(s.d->PostProcess(), 0);
    // The buffers move round a ring: previous, current, spare go from p0, c0, s0 to c0, s0, p0,
    // and after the next frame to s0, p0, c0. No samples need copying.
    EXPECT_EQ(s.d->previous.block, c0);
    EXPECT_EQ(s.d->current.block, s0);
    EXPECT_EQ(s.d->spare.block, p0);
    EXPECT_EQ(s.d->older.block, c0);
    EXPECT_EQ(s.d->target.block, s0);
    EXPECT_EQ(s.d->dirtyState, kPictureValid);
    EXPECT_EQ(s.d->lastWasIntra, 1);

    s.d->frameType = kFrameP;
    s.d->framePending = 1;
    EXPECT_EQ(s.d->PostProcess(), 0);
    // After a non-intra frame older is the former previous picture. That buffer has moved to
    // spare, so the next frame, written to current, does not overwrite it.
    EXPECT_EQ(s.d->older.block, c0);  // the intra frame
    EXPECT_EQ(s.d->previous.block, s0);
    EXPECT_EQ(s.d->current.block, p0);
    EXPECT_EQ(s.d->lastWasIntra, 0);
    EXPECT_EQ(s.d->beforeLastWasIntra, 1);
    EXPECT_EQ(s.d->PostProcess(), 0);  // nothing new decoded: no second rotation
    EXPECT_EQ(s.d->previous.block, s0);
}

}  // namespace
