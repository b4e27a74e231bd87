/*
 * Checks how picture memory is sized, laid out, described and cut up. A format is turned into
 * planes by allocating a block or by pointing at the caller's memory, and the tests then verify
 * pitches, plane addresses, alignment and black filling through raw reads. Later tests reinterpret
 * the same memory without moving samples: as two interlaced fields, or as horizontal bands and
 * slices that point into a frame. Ownership is explicit: the object holding the block frees it,
 * and whatever merely points into that block must not be used afterwards.
 */
#include "Common/VideoFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/SysMemory.h"
#include "decoder/Common/MediaTestUtil.h"

using mediatest::CaptureOut;
using mediatest::MakeFmt;

namespace {

bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// pitch counts bytes while col counts samples, so a wide sample sits at byte 2 * col. memcpy reads
// it without assuming alignment, and the line offset is computed in size_t to stay clear of int
// overflow.
int Sample(const uint8_t* plane, int pitch, int line, int col, bool wide)
{
    const uint8_t* p = plane + size_t(line) * pitch;
    if (!wide)
        return p[col];
    uint16_t v;
    memcpy(&v, p + 2 * col, 2);
    return v;
}

TEST(VideoFrame, PlanarSizeInPages)
{
    const size_t page = MemPageSize();
    // The expected counts below are in pages of 4096 bytes and would not hold for another page
    // size, so the test stops here if it differs.
    ASSERT_EQ(page, 4096u);
    // The 16 extra bytes matter where the planes fill their pages exactly: 1920x1080 4:2:2 at 10
    // bits takes 8294400 bytes, which is 2025 full pages, and so needs 2026. The 12-bit 4:4:4 case
    // with alpha likewise goes from 4050 to 4051.
    struct Case {
        VideoFmt fmt;
        size_t pages;
    } cases[] = {
        // Luma and the two chroma planes: 2 x 1920 x 1080 bytes, plus 16, in pages.
        {MakeFmt(1920, 1080, SAMPLING_422, 8), 1013},
        {MakeFmt(1920, 1080, SAMPLING_422, 10), 2026},
        {MakeFmt(1920, 1080, SAMPLING_420, 8), 760},
        {MakeFmt(1920, 1080, SAMPLING_444, 12, true), 4051},
        // Odd sizes: chroma 640 x 360 per plane.
        {MakeFmt(1279, 719, SAMPLING_420, 8), 338},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoFrame::PlanarSize(c.fmt), c.pages * page) << c.fmt.TextFull();
    EXPECT_EQ(VideoFrame::PlanarSize(MakeFmt(0, 1080)), 0u);
}

TEST(VideoFrame, ReallocLaysOutAlignedPlanesAndClearsToBlack)
{
    // The black column is the level expected in the luma and alpha planes, chroma that of the
    // other two. Narrow range scales 16 with the bit depth: 16 at 8 bits, 64 at 10, 256 at 12.
    // Neutral chroma is mid-scale for YCC, 128 or 512, whereas RGB needs the same black level in
    // all three planes, so both columns are equal there.
    struct Case {
        EColorSampling sampling;
        int bits;
        EPixelRange range;
        EColorEncoding encoding;
        bool alpha;
        int black, chroma;
    } cases[] = {
        {SAMPLING_422, 8, RANGE_NARROW, ENCODING_YCC, false, 16, 128},
        {SAMPLING_420, 8, RANGE_FULL, ENCODING_YCC, true, 0, 128},
        {SAMPLING_444, 8, RANGE_UNKNOWN, ENCODING_YCC, false, 16, 128},  // unknown counts as narrow
        {SAMPLING_422, 10, RANGE_NARROW, ENCODING_YCC, true, 64, 512},
        {SAMPLING_444, 12, RANGE_NARROW, ENCODING_RGB, false, 256, 256},
        {SAMPLING_444, 10, RANGE_FULL, ENCODING_RGB, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both sizes are odd to exercise rounding: halved chroma becomes 961 columns and 271
        // lines, not 960 and 270. Also, 1921 * 541 is no multiple of 16, so the second plane can
        // only be aligned if a gap follows the first.
        VideoFmt f = MakeFmt(1921, 541, c.sampling, c.bits, c.alpha);
        f.range = c.range;
        f.encoding = c.encoding;
        SCOPED_TRACE(f.TextFull());
        VideoFrame fr;
        ASSERT_TRUE(fr.Realloc(f, true));
        EXPECT_TRUE(fr.EqualsTo(f));
        bool wide = c.bits > 8;
        int sb = wide ? 2 : 1;
        int cw = c.sampling == SAMPLING_444 ? 1921 : 961;
        int cl = c.sampling == SAMPLING_420 ? 271 : 541;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(fr.owned) % MemPageSize(), 0u);
        EXPECT_EQ(fr.ownedSize % MemPageSize(), 0u);
        EXPECT_EQ(fr.pitch, 1921 * sb);
        EXPECT_EQ(fr.lineBytes, 1921 * sb);
        EXPECT_EQ(fr.pitchC, cw * sb);
        EXPECT_EQ(fr.lines, 541);
        for (const uint8_t* p : {fr.Y, fr.U, fr.V})
            EXPECT_TRUE(p && Aligned16(p));
        EXPECT_EQ(fr.A != nullptr, c.alpha);
        EXPECT_TRUE(fr.Y < fr.U && fr.U < fr.V);
        // At least, not exactly: padding up to the next 16-byte boundary may lie between two
        // planes.
        EXPECT_GE(fr.U - fr.Y, ptrdiff_t(fr.pitch) * 541);
        EXPECT_GE(fr.V - fr.U, ptrdiff_t(fr.pitchC) * cl);
        const uint8_t* end = static_cast<uint8_t*>(fr.owned) + fr.ownedSize;
        // Alpha uses the luma pitch and comes last in the block, so where the used memory ends
        // depends on whether the format has it.
        const uint8_t* last = c.alpha ? fr.A + size_t(fr.pitch) * 541 : fr.V + size_t(fr.pitchC) * cl;
        EXPECT_LE(last, end);
        // First and last sample of every plane.
        EXPECT_EQ(Sample(fr.Y, fr.pitch, 0, 0, wide), c.black);
        EXPECT_EQ(Sample(fr.Y, fr.pitch, 540, 1920, wide), c.black);
        for (const uint8_t* p : {fr.U, fr.V}) {
            EXPECT_EQ(Sample(p, fr.pitchC, 0, 0, wide), c.chroma);
            EXPECT_EQ(Sample(p, fr.pitchC, cl - 1, cw - 1, wide), c.chroma);
        }
        if (c.alpha) {
            EXPECT_EQ(Sample(fr.A, fr.pitch, 540, 1920, wide), c.black);
        }
        // Freeing has to clear the plane pointers along with the block, or they would be left
        // dangling.
        fr.Free();
        EXPECT_EQ(fr.owned, nullptr);
        EXPECT_EQ(fr.Y, nullptr);
        EXPECT_EQ(fr.V, nullptr);
    }
}

TEST(VideoFrame, ReallocKeepsABufferThatIsLargeEnoughAndRefusesEmptySizes)
{
    VideoFrame fr;
    ASSERT_TRUE(fr.Realloc(MakeFmt(1920, 1080, SAMPLING_422, 10), false));
    // A block for 1920x1080 at 10 bits is larger than 1280x720 at 8 bits needs, so the next call
    // only lays out the planes anew. 3840x2160 at 12 bits no longer fits and calls for a bigger
    // one.
    void* block = fr.owned;
    ASSERT_TRUE(fr.Realloc(MakeFmt(1280, 720, SAMPLING_422, 8), true));
    EXPECT_EQ(fr.owned, block);
    EXPECT_EQ(fr.width, 1280);
    ASSERT_TRUE(fr.Realloc(MakeFmt(3840, 2160, SAMPLING_444, 12), false));
    EXPECT_NE(fr.owned, nullptr);

    // The refusal is also reported as text, so the call runs inside the capture, where the
    // requested size and the tag can both be checked.
    std::string out = CaptureOut([&] { EXPECT_FALSE(fr.Realloc(MakeFmt(0, 720), true)); });
    EXPECT_NE(out.find("ACHTUNG Realloc Alloc Dim 0x720 requested"), std::string::npos) << out;
    EXPECT_NE(out.find("VFRM"), std::string::npos);
    EXPECT_EQ(fr.width, 3840);  // the frame stays as it was
    fr.Free();
}

TEST(VideoFrame, SetFieldRefusesABufferTooSmallForAPlane)
{
    VideoFmt f = MakeFmt(64, 32, SAMPLING_422, 8);
    // That is 2048 bytes for the first plane and 1024 for each chroma plane, 4096 in all. SetField
    // accepts exactly this much, without the spare bytes that PlanarSize counts.
    const size_t needed = 64 * 32 + 2 * 32 * 32;  // every plane a multiple of 16 already
    void* buf = AlignedAlloc(needed, 16);
    VideoFrame fr(f);
    // Ownership passes only on success: after the refusal the caller still holds buf, which is why
    // the same memory can be offered again below.
    EXPECT_FALSE(fr.SetField(buf, needed - 1, false));  // one byte short for V
    EXPECT_EQ(fr.owned, nullptr);
    EXPECT_EQ(fr.Y, nullptr);
    ASSERT_TRUE(fr.SetField(buf, needed, true));
    EXPECT_EQ(fr.owned, buf);
    EXPECT_EQ(fr.V + 32 * 32, static_cast<uint8_t*>(buf) + needed);
    // The last argument of SetField asked for clearing, so the very last byte of the buffer holds
    // neutral chroma.
    EXPECT_EQ(fr.V[32 * 32 - 1], 128);
    fr.Free();  // the frame owns it now
    EXPECT_EQ(fr.owned, nullptr);
}

TEST(VideoFrame, InsertSliceCopiesAndClipsEveryPlane)
{
    for (int bits : {8, 10}) {
        for (EColorSampling s : {SAMPLING_420, SAMPLING_422, SAMPLING_444}) {
            VideoFrame dst, src;
            // The destination is cleared and the source is not: whatever the slice does not reach
            // must still show the black level, while put fills the source completely.
            ASSERT_TRUE(dst.Realloc(MakeFmt(64, 48, s, bits, true), true));
            ASSERT_TRUE(src.Realloc(MakeFmt(32, 24, s, bits, true), false));
            bool wide = bits > 8;
            int sb = wide ? 2 : 1;
            int cw = s == SAMPLING_444 ? 32 : 16, cl = s == SAMPLING_420 ? 12 : 24;
            auto put = [&](uint8_t* plane, int pitch, int w, int h, int base) {
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // Each plane has its own base, so a mix-up of planes shows. The largest
                        // value is 4 + 23 * 7 + 31 = 196, which fits one byte; on a little-endian
                        // machine an 8-bit sample therefore loses nothing when only the first byte
                        // of v is copied.
                        uint16_t v = uint16_t(base + y * 7 + x);
                        memcpy(plane + y * pitch + x * sb, &v, size_t(sb));
                    }
            };
            put(src.Y, src.pitch, 32, 24, 1);
            put(src.A, src.pitch, 32, 24, 2);
            put(src.U, src.pitchC, cw, cl, 3);
            put(src.V, src.pitchC, cw, cl, 4);
            // Reaches 8 columns and 4 lines past the right and bottom edges.
            dst.InsertSlice(src, VideoDim{32, 24}, VideoDim{40, 28});
            SCOPED_TRACE(dst.TextFull());
            int mask = wide ? 0xFFFF : 0xFF;
            int black = wide ? 64 : 16, zero = wide ? 512 : 128;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    // Destination sample (x, y) comes from source sample (x - 40, y - 28), so only
                    // the top left 24 by 20 samples of the source land in the picture.
                    bool in = x >= 40 && y >= 28;
                    ASSERT_EQ(Sample(dst.Y, dst.pitch, y, x, wide), in ? (1 + (y - 28) * 7 + x - 40) & mask : black);
                    ASSERT_EQ(Sample(dst.A, dst.pitch, y, x, wide), in ? (2 + (y - 28) * 7 + x - 40) & mask : black);
                }
            int cx0 = s == SAMPLING_444 ? 40 : 20, cy0 = s == SAMPLING_420 ? 14 : 28;
            int dcw = s == SAMPLING_444 ? 64 : 32, dcl = s == SAMPLING_420 ? 24 : 48;
            for (int y = 0; y < dcl; ++y)
                for (int x = 0; x < dcw; ++x) {
                    bool in = x >= cx0 && y >= cy0;
                    ASSERT_EQ(Sample(dst.U, dst.pitchC, y, x, wide), in ? (3 + (y - cy0) * 7 + x - cx0) & mask : zero);
                    ASSERT_EQ(Sample(dst.V, dst.pitchC, y, x, wide), in ? (4 + (y - cy0) * 7 + x - cx0) & mask : zero);
                }
            // Wholly outside: nothing happens.
            dst.InsertSlice(src, VideoDim{32, 24}, VideoDim{64, 0});
            dst.InsertSlice(src, VideoDim{32, 24}, VideoDim{-32, 0});
            EXPECT_EQ(Sample(dst.Y, dst.pitch, 0, 0, wide), black);
            dst.Free();
            src.Free();
        }
    }
}

TEST(VideoPacked, PlanarAllocationsAndPadding)
{
    VideoPacked p;
    // Sizes go up to the next multiple of 16: 1918 columns become 1920 and 1080 lines become 1088.
    // Only the pitches and lines take the padded size; width, height and lineBytes keep describing
    // the visible picture.
    ASSERT_TRUE(p.AllocPlanarAligned(MakeFmt(1918, 1080, SAMPLING_420, 10), true));
    EXPECT_EQ(p.pack, VP_PLAN);
    EXPECT_EQ(p.width, 1918);
    EXPECT_EQ(p.height, 1080);
    EXPECT_EQ(p.pitch, 1920 * 2);
    EXPECT_EQ(p.pitchC, 960 * 2);
    EXPECT_EQ(p.lines, 1088);
    EXPECT_EQ(p.lineBytes, 1918 * 2);
    EXPECT_GE(p.ownedSize, VideoFrame::PlanarSize(MakeFmt(1920, 1088, SAMPLING_420, 10)));
    // The padding lines are black too.
    EXPECT_EQ(Sample(p.Y, p.pitch, 1087, 1919, true), 64);

    // The plain variant adds no padding, so the pitch follows the odd width: 1279 * 2 = 2558
    // bytes, with 1280 bytes per chroma line.
    ASSERT_TRUE(p.AllocPlanar(MakeFmt(1279, 720, SAMPLING_422, 12), false));
    EXPECT_EQ(p.pitch, 1279 * 2);
    EXPECT_EQ(p.pitchC, 640 * 2);  // the last odd pixel has its own chroma sample
    EXPECT_EQ(p.lines, 720);
    p.Free();

    std::string out = CaptureOut([&] {
        EXPECT_FALSE(p.AllocPlanar(MakeFmt(1920, 0), false));
        EXPECT_FALSE(p.AllocPlanarAligned(MakeFmt(0, 0), false));
        // This overload takes the size to allocate on its own, and that is the size refused and
        // reported: 0x16, although the format says 16x16.
        EXPECT_FALSE(p.AllocPlanarAligned(MakeFmt(16, 16), VideoDim{0, 16}, false));
    });
    EXPECT_NE(out.find("ACHTUNG AllocPlanar Alloc Dim 1920x0 requested"), std::string::npos) << out;
    EXPECT_NE(out.find("ACHTUNG AllocPlanarAligned Alloc Dim 0x0 requested"), std::string::npos);
    EXPECT_NE(out.find("ACHTUNG AllocPlanarAligned Alloc Dim 0x16 requested"), std::string::npos);
}

TEST(VideoPacked, PackedAndTwoPlaneAllocations)
{
    // The format disagrees with the packing in several rows, and the packing wins. Pitches follow
    // from it too: V210 stores 48 pixels in 128 bytes, so 1920 / 48 * 128 = 5120; R12L takes 36
    // bits per pixel, so 1920 * 36 / 8 = 8640; UYVY takes two bytes per pixel, 3840.
    struct Case {
        VideoPack pack;
        EColorSampling fmtSampling;
        int fmtBits;
        int pitch, pitchC, bits;
        EColorSampling sampling;
        size_t bytes;  // picture bytes the layout spans
    } cases[] = {
        {VP_UYVY, SAMPLING_444, 10, 3840, 0, 8, SAMPLING_422, 3840u * 1080},
        {VP_V210, SAMPLING_422, 10, 5120, 0, 10, SAMPLING_422, 5120u * 1080},
        {VP_R12L, SAMPLING_422, 12, 8640, 0, 12, SAMPLING_444, 8640u * 1080},
        {VP_NV12, SAMPLING_420, 8, 1920, 1920, 8, SAMPLING_420, 1920u * 1080 * 3 / 2},
        // The packing's sampling sizes the chroma plane, whatever the format says.
        {VP_NV16, SAMPLING_420, 8, 1920, 1920, 8, SAMPLING_422, 1920u * 1080 * 2},
        {VP_NV24, SAMPLING_422, 8, 1920, 3840, 8, SAMPLING_444, 1920u * 1080 * 3},
        {VP_P216, SAMPLING_422, 0, 3840, 3840, 16, SAMPLING_422, 3840u * 1080 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TextVideoPack(c.pack));
        VideoPacked p;
        ASSERT_TRUE(p.AllocPacked(MakeFmt(1920, 1080, c.fmtSampling, c.fmtBits), c.pack));
        EXPECT_EQ(p.pack, c.pack);
        EXPECT_EQ(p.pitch, c.pitch);
        EXPECT_EQ(p.lineBytes, c.pitch);
        EXPECT_EQ(p.pitchC, c.pitchC);
        // A format deeper than the packing is cut to what it holds, 10 to 8 for UYVY, and a format
        // with 0 bits gets the full 16 of P216.
        EXPECT_EQ(p.bits, c.bits);
        EXPECT_EQ(p.sampling, c.sampling);
        EXPECT_EQ(p.lines, 1080);
        EXPECT_EQ(p.ownedSize % MemPageSize(), 0u);
        ASSERT_GE(p.ownedSize, c.bytes);
        if (VideoPackIsBiplan(c.pack)) {
            // The chroma plane of a two-plane layout starts right after the last luma line with no
            // gap, unlike in the planar blocks, where alignment may space the planes apart.
            EXPECT_EQ(p.U, p.Y + size_t(p.pitch) * 1080);
        } else {
            EXPECT_EQ(p.U, nullptr);
        }
        memset(p.owned, 0x5A, c.bytes);  // the whole layout is writable (sanitizer builds check it)
        p.Free();
    }
    VideoPacked p;
    // Three-plane pictures have to go through AllocPlanar. This call refuses them, just like a
    // negative height, and must leave the object without a block.
    std::string out = CaptureOut([&] { EXPECT_FALSE(p.AllocPacked(MakeFmt(1920, 1080), VP_PLAN)); });
    EXPECT_NE(out.find("ACHTUNG AllocPacked Alloc unsupported pack PLAN requested"), std::string::npos) << out;
    out = CaptureOut([&] { EXPECT_FALSE(p.AllocPacked(MakeFmt(1920, -1), VP_UYVY)); });
    EXPECT_NE(out.find("ACHTUNG AllocPacked Alloc Dim 1920x-1 requested"), std::string::npos) << out;
    EXPECT_EQ(p.owned, nullptr);
}

TEST(VideoPacked, DescribesCallerMemory)
{
    // Static storage that must not reach Free: the calls below only describe this memory, and the
    // owner argument is recorded as given.
    alignas(16) static uint8_t mem[4096];
    VideoPacked p;
    VideoFmt f = MakeFmt(16, 8, SAMPLING_444, 12);
    // Zero for pitch and line bytes asks for the values that the packing implies.
    p.SetPacked(f, VP_V210, mem, 0, 0, mem, sizeof mem);
    EXPECT_EQ(p.bits, 10);  // no more than the packing holds
    EXPECT_EQ(p.sampling, SAMPLING_422);
    EXPECT_EQ(p.pitch, 128);  // 16 pixels pad to 48
    EXPECT_EQ(p.lineBytes, 128);
    EXPECT_EQ(p.Y, mem);
    EXPECT_EQ(p.owned, mem);
    // Explicit values are taken over unchanged: the pitch of 100 stays although 16 pixels of 4
    // bytes fill only 64.
    p.SetPacked(f, VP_BGRA, mem, 100, 64, nullptr, 0);
    EXPECT_EQ(p.pitch, 100);
    EXPECT_EQ(p.lineBytes, 64);
    EXPECT_EQ(p.encoding, ENCODING_RGB);
    EXPECT_EQ(p.bits, 8);

    // P216 has room for 16 bits, so the 12 of the format stay. The second plane follows 8 lines of
    // 32 bytes, at offset 256.
    p.SetBiplan(f, VP_P216, mem, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(p.bits, 12);
    EXPECT_EQ(p.pitch, 32);
    EXPECT_EQ(p.pitchC, 32);
    EXPECT_EQ(p.U, mem + 32 * 8);
    // The chroma pitch is derived from the given luma pitch: NV24 stores a chroma pair for each
    // pixel, hence 2 * 20 = 40, and the second plane starts at 20 * 8 = 160.
    p.SetBiplan(f, VP_NV24, mem, 20, 16, 0, nullptr, 0);
    EXPECT_EQ(p.pitch, 20);
    EXPECT_EQ(p.lineBytes, 16);
    EXPECT_EQ(p.pitchC, 40);
    EXPECT_EQ(p.U, mem + 20 * 8);
    EXPECT_EQ(p.V, nullptr);

    VideoField fld;
    fld.Y = mem + 16;
    fld.pitch = 48;
    fld.lines = 8;
    p.SetFrom(f, VP_UYVY, fld, nullptr, 0);
    EXPECT_EQ(p.Y, mem + 16);
    EXPECT_EQ(p.pack, VP_UYVY);
    EXPECT_EQ(p.bits, 12);  // taken as it is
}

TEST(VideoPacked, FieldsSeparateAndCombine)
{
    for (VideoPack pack : {VP_PLAN, VP_UYVY, VP_NV16, VP_NV12}) {
        SCOPED_TRACE(TextVideoPack(pack));
        VideoPacked p;
        VideoFmt f = MakeFmt(64, 10, pack == VP_NV12 ? SAMPLING_420 : SAMPLING_422, 8, pack == VP_PLAN);
        ASSERT_TRUE(pack == VP_PLAN ? p.AllocPlanar(f, false) : p.AllocPacked(f, pack));
        // The copy holds the same pointers, not a second picture. It records the layout before
        // separation, and only p is freed.
        const VideoPacked whole = p;
        std::vector<uint8_t*> y, u, a;
        // Line addresses are noted while the picture is whole, to be compared once it consists of
        // two fields.
        for (int n = 0; n < 10; ++n) {
            y.push_back(p.lineY(n));
            u.push_back(p.lineU(n));
            a.push_back(p.lineA(n));
        }
        EXPECT_FALSE(p.SeparateInterlaced());  // progressive
        // The flag is the only thing changed since the refusal above, so it alone decides whether
        // separation goes ahead.
        p.interlaced = true;
        ASSERT_TRUE(p.SeparateInterlaced());
        EXPECT_TRUE(p.IsSeparated());
        EXPECT_EQ(p.lines, 5);
        EXPECT_EQ(p.odd.lines, 5);
        // Each field skips the lines of the other: the pitch doubles, the line count halves from
        // 10 to 5, and the second field starts one original line further down.
        EXPECT_EQ(p.pitch, 2 * whole.pitch);
        EXPECT_EQ(p.odd.Y, whole.Y + whole.pitch);
        // The line functions keep taking picture line numbers: an even n is found in the first
        // field, an odd one in the second, each at line n / 2.
        EXPECT_EQ(p.lineY(3), p.odd.Y + p.odd.pitch);  // the second field's line 1
        const VideoPacked once = p;
        ASSERT_TRUE(p.SeparateInterlaced());  // again: nothing changes
        EXPECT_EQ(memcmp(&p.odd, &once.odd, sizeof p.odd), 0);
        EXPECT_EQ(p.pitch, once.pitch);
        // Every picture line keeps its address while separated.
        for (int n = 0; n < 10; ++n) {
            EXPECT_EQ(p.lineY(n), y[size_t(n)]) << n;
            EXPECT_EQ(p.lineU(n), u[size_t(n)]) << n;
            EXPECT_EQ(p.lineA(n), a[size_t(n)]) << n;
        }
        ASSERT_TRUE(p.CombineInterlaced());
        EXPECT_FALSE(p.IsSeparated());
        EXPECT_EQ(p.pitch, whole.pitch);
        EXPECT_EQ(p.pitchC, whole.pitchC);
        EXPECT_EQ(p.lines, 10);
        EXPECT_EQ(p.odd.Y, nullptr);
        EXPECT_TRUE(p.CombineInterlaced());  // already whole
        p.Free();
    }
}

TEST(VideoPacked, SeparationRefusals)
{
    VideoPacked p;
    VideoFmt f = MakeFmt(16, 8);
    f.interlaced = true;
    alignas(16) static uint8_t mem[1024];
    p.SetFrom(f, VP_NULL, VideoField{}, nullptr, 0);
    EXPECT_FALSE(p.SeparateInterlaced());  // no packing
    p.SetPacked(f, VP_UYVY, mem, 0, 0, nullptr, 0);
    // Separating writes the second set of pointers anew, so a block owned there could no longer be
    // freed.
    p.odd.owned = mem;
    EXPECT_FALSE(p.SeparateInterlaced());  // the second set owns memory
    p.odd.owned = nullptr;
    p.lines = 1;
    EXPECT_FALSE(p.SeparateInterlaced());  // one line has no second field
    p.lines = 8;
    ASSERT_TRUE(p.SeparateInterlaced());
    // Combining needs the second field to begin exactly one picture line below the first; moved by
    // 2 bytes it can no longer be folded back.
    p.odd.Y += 2;
    EXPECT_FALSE(p.CombineInterlaced());  // not a field of this picture
}

TEST(VideoSlice, SplitVerticallyIntoBands)
{
    // A band is the height divided by the count, rounded up and then raised to the alignment: 1080
    // / 8 = 135 becomes 144 at 16, leaving 1080 - 7 * 144 = 72 for the last, and 1080 / 7 gives
    // 155, raised to 160. With 4:2:0 and alignment 1 the band goes to an even 136. Rounding up can
    // use the lines up early, so 5 lines split by 8 give only 5 bands.
    struct Case {
        EColorSampling sampling;
        int height, count, alignment;
        int bands, band, last;
    } cases[] = {
        {SAMPLING_422, 1080, 8, 16, 8, 144, 72},
        {SAMPLING_420, 1080, 8, 1, 8, 136, 128},
        {SAMPLING_420, 1080, 8, 3, 8, 135, 135},
        {SAMPLING_422, 1080, 8, 1, 8, 135, 135},
        {SAMPLING_422, 1080, 7, 8, 7, 160, 120},
        {SAMPLING_422, 5, 8, 1, 5, 1, 1},
        {SAMPLING_422, 100, 1, 64, 1, 128, 100},
        {SAMPLING_422, 0, 4, 1, 0, 0, 0},
    };
    VideoFrame fr;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << "/" << c.count << "/" << c.alignment);
        VideoFmt f = MakeFmt(64, c.height, c.sampling);
        // Realloc refuses empty sizes, so for height 0 only the format is set.
        if (c.height)
            ASSERT_TRUE(fr.Realloc(f, false));
        else
            fr.Fmt() = f;
        // Without an output array the call just counts, so a caller can size the array first; the
        // count must agree with the filling call below.
        EXPECT_EQ(SplitVertically(&fr, nullptr, c.count, c.alignment, 0), c.bands);
        VideoSlice s[8];
        ASSERT_EQ(SplitVertically(&fr, s, c.count, c.alignment, 3), c.bands);
        int top = 0;
        for (int i = 0; i < c.bands; ++i) {
            int rows = i == c.bands - 1 ? c.last : c.band;
            EXPECT_EQ(s[i].height, rows) << i;
            EXPECT_EQ(s[i].lines, rows);
            EXPECT_EQ(s[i].width, 64);
            EXPECT_EQ(s[i].pos, (VideoDim{0, top}));
            EXPECT_EQ(s[i].full, (VideoDim{64, c.height}));
            // The view value comes from the last argument, not from the frame.
            EXPECT_EQ(s[i].viewsMinus1, 3);
            EXPECT_EQ(s[i].Y, fr.Y + size_t(top) * fr.pitch);
            EXPECT_EQ(s[i].U, fr.U + size_t(c.sampling == SAMPLING_420 ? top / 2 : top) * fr.pitchC);
            // Bands own nothing, so freeing the frame once is enough, and their pointers end with
            // it.
            EXPECT_EQ(s[i].owned, nullptr);
            top += rows;
        }
        EXPECT_EQ(top, c.height);
    }
    fr.Free();
    EXPECT_EQ(SplitVertically(nullptr, nullptr, 8, 16, 0), 0);
    EXPECT_EQ(SplitVertically(&fr, nullptr, 0, 16, 0), 0);
}

TEST(VideoSlice, PointsIntoTheFrameAndStopsAtItsEdges)
{
    VideoFrame fr;
    ASSERT_TRUE(fr.Realloc(MakeFmt(64, 32, SAMPLING_420, 10, true), false));
    VideoSlice s;
    s.SetSlice(fr, VideoDim{16, 20}, VideoDim{8, 20});
    EXPECT_EQ(s.height, 12);  // shortened to the frame's last line
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.lineBytes, 32);
    EXPECT_EQ(s.pitch, fr.pitch);
    EXPECT_EQ(s.pitchC, fr.pitchC);
    EXPECT_EQ(s.Y, fr.Y + 20 * fr.pitch + 16);
    EXPECT_EQ(s.A, fr.A + 20 * fr.pitch + 16);
    EXPECT_EQ(s.U, fr.U + 10 * fr.pitchC + 8);
    EXPECT_EQ(s.V, fr.V + 10 * fr.pitchC + 8);
    EXPECT_EQ(s.bits, 10);

    s.SetSlice(fr, VideoDim{64, 8}, VideoDim{0, 8});
    EXPECT_EQ(s.height, 8);
    s.full.height = 12;  // the frame shrank
    s.FixHeight();
    EXPECT_EQ(s.height, 4);
    EXPECT_EQ(s.lines, 4);

    s.SetSlice(fr, VideoDim{64, 8}, VideoDim{0, 40});
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.Y, nullptr);
    fr.Free();
}

}  // namespace
