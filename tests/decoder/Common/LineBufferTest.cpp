/*
 * Exercises a first-in, first-out buffer of fixed capacity, first alone, then between two buffers,
 * and last over storage and a mutex supplied by the caller. The tests keep apart two kinds of
 * call: block calls that move the whole count or nothing, and calls that move as much as fits and
 * return the number. Held and Fill set up and read the contents; each test follows the element
 * counts from step to step, so its lines depend on their order.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "Common/LineBuffer.h"

namespace {

using Buf = CLineBuffer<int, true, 16>;

// Copies the contents out through the raw pointer, leaving the buffer as it was.
std::vector<int> Held(CBufferLinear<int, true>& b)
{
    return std::vector<int>(b.Data(), b.Data() + b.Used());
}

// Inserts n consecutive values starting at from. A failed assertion leaves only this helper, not
// the calling test.
void Fill(Buf& b, int n, int from = 0)
{
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(b.Insert(from + i));
}

TEST(LineBuffer, InsertExtractRead)
{
    Buf b;
    int x = -1;
    EXPECT_FALSE(b.Read(x));
    EXPECT_FALSE(b.Extract(x));
    Fill(b, 16);
    EXPECT_FALSE(b.Insert(99));
    // Read looks at the oldest element without taking it, which is why Extract then returns the
    // same 0.
    EXPECT_TRUE(b.Read(x));
    EXPECT_EQ(x, 0);
    EXPECT_TRUE(b.Extract(x));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(b.Used(), 15u);
    EXPECT_EQ(*b.GetElement(0), 1);  // the rest moved to the front
    b.Clear();
    EXPECT_EQ(b.Used(), 0u);
    EXPECT_EQ(b.RepairSize(), 0u);
}

TEST(LineBuffer, WholeBlockOperationsChangeNothingOnFailure)
{
    Buf b;
    Fill(b, 3);
    EXPECT_EQ(b.Remove(5), 0u);
    EXPECT_EQ(Held(b), (std::vector<int>{0, 1, 2}));
    Fill(b, 4, 3);  // 7 held, 9 free
    std::vector<int> ten(10, 7);
    EXPECT_FALSE(b.InsertBlock(ten.data(), 10));
    EXPECT_FALSE(b.InsertBlockHead(ten.data(), 10));
    EXPECT_EQ(b.Append(10), 0u);
    int out[8];
    EXPECT_FALSE(b.ExtractBlock(out, 8));
    EXPECT_FALSE(b.ExtractTailBlock(out, 8));
    // Three elements from offset 5 would end at 8, one past the 7 held.
    EXPECT_FALSE(b.CopyBlock(out, 3, 5));
    EXPECT_EQ(b.Used(), 7u);
    EXPECT_EQ(Held(b), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(LineBuffer, BlockOperations)
{
    Buf b;
    Fill(b, 8);
    int out[10] = {};
    // Asks for 10 from offset 3 and gets the 5 that exist; an offset equal to the count gives 0.
    EXPECT_EQ(b.CopyTo(out, 10, 3), 5u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[4], 7);
    EXPECT_EQ(b.CopyTo(out, 10, 8), 0u);
    EXPECT_TRUE(b.CopyBlock(out, 2, 6));
    EXPECT_EQ(out[1], 7);

    int head[2] = {-2, -1};
    EXPECT_TRUE(b.InsertBlockHead(head, 2));
    EXPECT_EQ(Held(b), (std::vector<int>{-2, -1, 0, 1, 2, 3, 4, 5, 6, 7}));
    // The tail block comes out in buffer order, 5, 6, 7, not last first.
    EXPECT_TRUE(b.ExtractTailBlock(out, 3));
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[2], 7);
    EXPECT_TRUE(b.ExtractBlock(out, 2));
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(b.Remove(2), 2u);
    EXPECT_EQ(Held(b), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(b.ExtractTo(out, 10), 3u);
    EXPECT_EQ(b.Used(), 0u);

    // A producer writes straight into the storage, then counts what it wrote.
    *b.GetElement(0) = 42;
    EXPECT_EQ(b.Append(1), 1u);
    EXPECT_EQ(b.InsertFrom(head, 2), 2u);
    EXPECT_EQ(Held(b), (std::vector<int>{42, -2, -1}));
    std::vector<int> many(20, 5);
    // 16 places less the 3 held leaves 13 of the 20.
    EXPECT_EQ(b.InsertFrom(many.data(), many.size()), 13u);  // only the room
    EXPECT_EQ(b.Used(), 16u);
}

TEST(LineBuffer, MovingBetweenBuffers)
{
    Buf a, b;
    Fill(a, 10);
    Fill(b, 12, 100);  // 4 free
    // Takes from a only what b has room for, so the values 0 to 3 move and 4 becomes a's first.
    EXPECT_EQ(b.InsertFrom(&a), 4u);
    EXPECT_EQ(a.Used(), 6u);
    EXPECT_EQ(*a.GetElement(0), 4);
    EXPECT_EQ(*b.GetElement(15), 3);
    EXPECT_FALSE(b.InsertBlock(&a, 1));  // b full
    b.Remove(10);                      // 6 held, 10 free
    EXPECT_FALSE(b.InsertBlock(&a, 7));  // a holds 6
    EXPECT_TRUE(b.InsertBlock(&a, 6));
    EXPECT_EQ(a.Used(), 0u);
    EXPECT_EQ(b.Used(), 12u);

    // The copying calls leave the source's count unchanged, unlike the inserting and extracting
    // ones.
    EXPECT_TRUE(b.CopyBlock(&a, 5));
    EXPECT_EQ(a.Used(), 5u);
    EXPECT_EQ(b.Used(), 12u);
    EXPECT_EQ(b.CopyTo(&a), 11u);  // a has 11 free
    EXPECT_EQ(a.Used(), 16u);
    EXPECT_EQ(b.ExtractTo(&a), 0u);  // a refuses
    EXPECT_EQ(b.Used(), 12u);
    a.Clear();
    EXPECT_TRUE(b.ExtractBlock(&a, 2));
    EXPECT_EQ(b.ExtractTo(&a), 10u);
    EXPECT_EQ(b.Used(), 0u);
    EXPECT_EQ(a.Used(), 12u);
}

TEST(LineBuffer, SuppliedStorageAndSharedMutex)
{
    pthread_mutex_t m = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    std::vector<unsigned char> store(8, 0xEE);
    // The third argument is the count already held in the storage. The vector and the mutex are
    // declared before the buffer and so outlive it.
    CLineBuffer<unsigned char, false, 0> b(store.data(), store.size(), 3, &m);
    EXPECT_EQ(b.Used(), 3u);
    EXPECT_EQ(b.Mutex(), &m);
    unsigned char v[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(b.InsertBlock(v, 5));
    EXPECT_FALSE(b.Insert(9));
    // The 3 held and 5 inserted fill all 8 bytes, and the last one shows up in the caller's own
    // vector.
    EXPECT_EQ(store[7], 5);
}

}  // namespace
