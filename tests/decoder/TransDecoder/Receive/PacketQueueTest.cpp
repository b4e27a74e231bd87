#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "TransDecoder/Receive/PacketQueue.h"

namespace {

// Random insertions at any position and removals from the oldest end, checked against a deque:
// both ends of the ring move, wrap past the array's end, and slot objects are reused.
TEST(PacketQue, RingKeepsOrderAgainstModel)
{
    CPacketQue q;
    std::deque<uint16_t> model;
    std::mt19937 rng(7);
    uint16_t tag = 0;
    for (int step = 0; step < 400000; step++) {
        // drift the fill level up and down between empty and a few thousand
        bool grow = (step / 50000) % 2 == 0;
        if (!model.empty() && rng() % 100 < (grow ? 40u : 60u)) {
            ASSERT_EQ(q.At(0)->header.seq, model.front());
            q.PopOldest();
            model.pop_front();
        } else {
            size_t pos = rng() % 4 ? model.size() - std::min<size_t>(model.size(), rng() % 3) : rng() % (model.size() + 1);
            ++tag;
            SPacketSlot* s = q.InsertAt(pos, tag, tag * 3u);
            ASSERT_NE(s, nullptr);
            s->header.seq = tag;
            model.insert(model.begin() + long(pos), tag);
        }
        ASSERT_EQ(q.Held(), model.size());
    }
    for (size_t i = 0; i < model.size(); i++) {
        ASSERT_EQ(q.At(i)->header.seq, model[i]) << i;
        ASSERT_EQ(q.SeqAt(i), model[i]) << i;
        ASSERT_EQ(q.StampAt(i), model[i] * 3u) << i;
    }
}

TEST(PacketQue, FullBufferRefusesAndClearKeepsSlots)
{
    CPacketQue q;
    for (size_t i = 0; i < kQueMaxHeld; i++)
        ASSERT_NE(q.InsertAt(i, uint16_t(i), 0), nullptr);
    EXPECT_EQ(q.InsertAt(0, 0, 0), nullptr);
    EXPECT_EQ(q.InsertAt(kQueMaxHeld, 0, 0), nullptr);
    SPacketSlot* first = q.At(0);
    SPacketSlot* second = q.At(1);
    first->length = 100;
    q.Clear();
    EXPECT_EQ(q.Held(), 0u);
    EXPECT_EQ(first->length, 0);
    // the same objects come back
    EXPECT_EQ(q.InsertAt(0, 0, 0), first);
    EXPECT_EQ(q.InsertAt(1, 1, 0), second);
}

}  // namespace
