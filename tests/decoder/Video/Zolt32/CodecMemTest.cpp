#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Video/Zolt32/CodecMem.h"
#include "Video/Zolt32/Slice.h"
#include "Video/Zolt32/Zolt3Decompress.h"

using namespace zolt3;

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;
Block NewBlock(size_t n) { return Block(static_cast<uint8_t*>(std::malloc(n))); }

// The sum of the rounded buffer sizes: motion, block records, coefficients, quantisation tables,
// entry map, refresh map, 256-byte area, packet area, slot pointers, lengths, three pictures.
TEST(CodecMem, MemorySizeAddsTheRoundedBuffers)
{
    const int expected[] = {0x90000, 884992, 0xD80000, 6144, 128, 9216, 256, 510016, 2048, 1024};
    long sum = 0;
    for (int n : expected)
        sum += n;
    sum += 3 * (0x77A000 + 0x240000);
    EXPECT_EQ(sum, 46756544);
    CodecFrame f{};
    EXPECT_EQ(CodecAllocCommon(nullptr, nullptr, true), 46756544);
    EXPECT_EQ(CodecAllocFrame(nullptr, f, true), 0x77A000 + 0x240000);
    Zolt3Decompress d;
    EXPECT_EQ(d.MemorySize(), 46822208);
    EXPECT_EQ(CodecMemDescriptorSize(), 65664);
}

// Whatever the alignment of the block, every buffer is carved inside it, 64-byte aligned, past
// the descriptor and apart from every other, and at least 25 bytes stay free.
TEST(CodecMem, LayoutHasNoOverlapAtAnyAlignment)
{
    const int size = Zolt3Decompress().MemorySize();
    Block block = NewBlock(size_t(size) + 64);
    const int wanted[] = {0x90000, 884992, 0xD80000, 6144, 128, 9216, 256, 510000, 2040, 1020,
                          0x77A000, 0x240000, 0x77A000, 0x240000, 0x77A000, 0x240000};
    for (int offset = 0; offset < 64; ++offset) {
        uint8_t* start = block.get() + offset;
        uint8_t* end = start + size;
        CSlice slice{};
        CodecMem* arena = CodecMemConstruct(start, size);
        ASSERT_NE(arena, nullptr);
        ASSERT_EQ(CodecAllocCommon(&slice, arena, true), 46756544) << offset;
        EXPECT_EQ(CodecMemFails(arena), 0);
        ASSERT_EQ(arena->allocatedCount, 16);
        EXPECT_GE(arena->freeTotal, 25) << offset;

        std::vector<CodecMemPiece> pieces(arena->allocated, arena->allocated + arena->allocatedCount);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(pieces[size_t(i)].size, CodecMemAlign(wanted[i])) << i;
        std::sort(pieces.begin(), pieces.end(), [](auto& a, auto& b) { return a.ptr < b.ptr; });
        EXPECT_GE(pieces.front().ptr, reinterpret_cast<uint8_t*>(arena) + sizeof(CodecMem));
        EXPECT_GE(reinterpret_cast<uint8_t*>(arena), start);
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pieces[i].ptr) % 64, 0u);
            EXPECT_LE(pieces[i].ptr + pieces[i].size, end);
            if (i + 1 < pieces.size()) {
                EXPECT_LE(pieces[i].ptr + pieces[i].size, pieces[i + 1].ptr);
            }
        }

        // The records point at their pieces; each picture's planes lie inside its own block.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(slice.motion), arena->allocated[0].ptr);
        EXPECT_EQ(slice.packetArea, arena->allocated[7].ptr);
        EXPECT_EQ(slice.previous.block, arena->allocated[10].ptr);
        EXPECT_EQ(slice.current.block, arena->allocated[12].ptr);
        EXPECT_EQ(slice.spare.block, arena->allocated[14].ptr);
        for (const CodecFrame* f : {&slice.previous, &slice.current, &slice.spare}) {
            EXPECT_EQ(f->luma, f->block + 0x1F000);
            EXPECT_EQ(f->cb, f->block + 0x29D000);
            EXPECT_EQ(f->cr, f->block + 0x51B000);
            EXPECT_EQ(f->luma2, f->luma);
            EXPECT_EQ(f->blockSize, 0x77A000u);
            // A full plane of 576 lines of 4096 with 31 margin lines after it ends in its share.
            EXPECT_LE(f->cr + 576 * 4096 + 31 * 4096, f->block + f->blockSize);
        }
    }
}

TEST(CodecMem, FirstFitNeedsALargerPiece)
{
    // A 64-byte aligned block: the descriptor at its start, 704 bytes free after the base.
    constexpr int kLength = 65600 + 704;
    Block block(static_cast<uint8_t*>(std::aligned_alloc(64, kLength)));
    CodecMem* arena = CodecMemConstruct(block.get(), kLength);
    ASSERT_NE(arena, nullptr);
    int room = arena->freeTotal;
    ASSERT_EQ(room, 704);
    // A piece exactly as large as the only free one is refused; one 64 bytes smaller is not.
    EXPECT_EQ(CodecMemAlloc(arena, room), nullptr);
    EXPECT_EQ(CodecMemFails(arena), 1);
    EXPECT_EQ(CodecMemAlloc(arena, room + 1), nullptr);  // more than there is at all
    EXPECT_EQ(CodecMemFails(arena), 2);
    void* p = CodecMemAlloc(arena, room - 64 - 63);       // rounds up to room - 64
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arena->freeTotal, 64);
    EXPECT_EQ(CodecMemAlloc(arena, 1), nullptr);          // 64 needs a piece above 64
    EXPECT_EQ(CodecMemFails(arena), 3);

    CodecMemReset(arena);
    EXPECT_EQ(arena->freeTotal, room);
    EXPECT_EQ(arena->allocatedCount, 0);
    EXPECT_EQ(CodecMemFails(arena), 0);
    EXPECT_EQ(CodecMemAlign(0), 0);
    EXPECT_EQ(CodecMemAlign(1), 64);
    EXPECT_EQ(CodecMemAlign(64), 64);
    EXPECT_EQ(CodecMemAlign(510000), 510016);
}

// Adjacent free pieces merge when no single one fits.
TEST(CodecMem, CollectMergesAdjacentPieces)
{
    Block block = NewBlock(80000);
    CodecMem* arena = CodecMemConstruct(block.get(), 80000);
    ASSERT_NE(arena, nullptr);
    CodecMemPiece whole = arena->freePieces[0];
    // Split the free space into three adjacent pieces, listed out of order.
    arena->freePieces[0] = CodecMemPiece{whole.ptr + 2048, 1024};
    arena->freePieces[1] = CodecMemPiece{whole.ptr, 2048};
    arena->freePieces[2] = CodecMemPiece{whole.ptr + 3072, whole.size - 3072};
    arena->freeCount = 3;
    void* p = CodecMemAlloc(arena, whole.size - 128);
    EXPECT_EQ(p, whole.ptr);
    EXPECT_EQ(arena->freeCount, 1);
    EXPECT_EQ(CodecMemFails(arena), 0);
}

TEST(CodecMem, UnusableBlocksAndNullArena)
{
    uint8_t small[1000];
    EXPECT_EQ(CodecMemConstruct(small, sizeof small), nullptr);
    EXPECT_EQ(CodecMemConstruct(nullptr, 100000), nullptr);
    EXPECT_EQ(CodecMemAlloc(nullptr, 64), nullptr);
    EXPECT_EQ(CodecMemFails(nullptr), 0);
    CodecMemReset(nullptr);
    CodecMemCollect(nullptr);
}

}  // namespace
