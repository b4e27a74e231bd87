/*
 * Tests an intrusive queue, its blocking takes and the element pool built on it. Elements carry
 * their own link and key, so the queue stores addresses, and the tests compare pointers to see
 * which element came out. Local elements must outlive their use in the queue, which is why threads
 * are joined before a test or round ends. The blocking tests use the variant whose last template
 * argument is true, while the ordering tests run on one thread with the other.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Common/Tailer.h"

namespace {

// The base supplies the key and the next link; id is a label of the tests for checking order.
struct Item : CTailerElement<int> {
    int id = 0;
};
using SyncQueue = CTailer<Item, int, true>;
using PlainQueue = CTailer<Item, int, false>;

// Walks the queue without removing anything, so a test can check the order and then go on using
// the same contents.
std::vector<int> Ids(PlainQueue& q)
{
    std::vector<int> out;
    for (Item* e = q.ReadFirst(); e; e = q.ReadNext(e))
        out.push_back(e->id);
    return out;
}

TEST(Tailer, FifoAndFrontInsertion)
{
    Item a, b, c;
    a.id = 1, b.id = 2, c.id = 3;
    PlainQueue q;
    q.PutLast(&a);
    q.PutLast(&b);
    q.PutFirst(&c);
    // A null element is ignored: the count below stays at 3.
    q.PutLast(nullptr);
    EXPECT_EQ(q.Count(), 3);
    EXPECT_EQ(Ids(q), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(q.TakeFirst(), &c);
    EXPECT_EQ(q.TakeFirst(), &a);
    EXPECT_EQ(q.TakeFirst(), &b);
    EXPECT_EQ(q.TakeFirst(), nullptr);
    EXPECT_EQ(q.Count(), 0);
}

TEST(Tailer, KeyOrderKeepsArrivalOrderForEqualKeys)
{
    Item e[4];
    int keys[] = {5, 7, 5, 9};
    PlainQueue q;
    for (int i = 0; i < 4; ++i) {
        e[i].key = keys[i];
        e[i].id = i;
        // Larger keys go nearer the head, and an equal key goes behind those already there. With
        // keys 5, 7, 5, 9 the ids become 0, then 1 0, then 1 0 2, then 3 1 0 2.
        q.PutBackIndex(&e[i]);
    }
    EXPECT_EQ(Ids(q), (std::vector<int>{3, 1, 0, 2}));
    EXPECT_EQ(q.Tail(), &e[2]);
    // Of the two elements with key 5 the one nearer the head is taken; a key that is not queued
    // gives null.
    EXPECT_EQ(q.TakeIndex(5), &e[0]);
    EXPECT_EQ(q.TakeIndex(4), nullptr);
    EXPECT_EQ(Ids(q), (std::vector<int>{3, 1, 2}));
}

TEST(Tailer, TakeElementAndCursor)
{
    Item e[4];
    PlainQueue q;
    for (int i = 0; i < 4; ++i) {
        e[i].id = i;
        q.PutLast(&e[i]);
    }
    // Walk to element 1, then take the one after it without a walk.
    Item* cur = q.ReadFirst();
    cur = q.ReadNext(cur);
    EXPECT_EQ(cur, &e[1]);
    q.ReadNext(cur);
    EXPECT_EQ(q.TakeElement(&e[2]), &e[2]);
    EXPECT_EQ(q.TakeElement(&e[3]), &e[3]);  // the tail, found by a walk
    // The tail must step back when the last element is taken. If it still pointed at e[3], the
    // next PutLast would link behind an element outside the queue and the final order check would
    // fail.
    EXPECT_EQ(q.Tail(), &e[1]);
    EXPECT_EQ(q.TakeElement(&e[3]), nullptr);
    EXPECT_EQ(q.ReadElement(&e[1]), &e[1]);
    EXPECT_EQ(q.ReadElement(&e[3]), nullptr);
    q.PutLast(&e[3]);
    EXPECT_EQ(Ids(q), (std::vector<int>{0, 1, 3}));
}

TEST(Tailer, ClearForgetsWithoutTouching)
{
    Item a, b;
    PlainQueue q;
    q.PutLast(&a);
    q.PutLast(&b);
    q.TailClear();
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.TakeFirst(), nullptr);
    EXPECT_EQ(a.next, &b);  // links left as they were
}

TEST(Tailer, UnloadLastMovesEverything)
{
    Item e[5];
    SyncQueue a, b;
    for (int i = 0; i < 5; ++i) {
        e[i].id = i;
        (i < 2 ? a : b).PutLast(&e[i]);
    }
    // Here a holds ids 0 and 1, b holds 2 to 4. The elements of b go behind those of a in order,
    // and b must be left empty and usable.
    a.UnloadLast(&b);
    EXPECT_EQ(a.Count(), 5);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.TakeFirst(), nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.TakeFirst(), &e[i]);
}

TEST(TailerWait, TimesOutOnEmptyQueue)
{
    SyncQueue q;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(q.TakeFirstWait(100), nullptr);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Allows 5 ms for timer differences and for the cast cutting off the fraction.
    EXPECT_GE(ms, 95);
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(q.TakeFirstWait(0), nullptr);
}

TEST(TailerWait, PutDuringWaitReturnsAtOnce)
{
    SyncQueue q;
    Item a;
    std::thread producer([&] {
        // Most likely the consumer waits by now; either way the element must arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        q.PutLast(&a);
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(q.TakeFirstWait(10000), &a);
    // Half the wait limit: a consumer that missed the wake-up and found the element just when its
    // 10 s ran out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    producer.join();
}

TEST(TailerWait, EveryWaiterGetsAnElement)
{
    // Repeated because the timing differs each round: a put may come before, during or after the
    // start of a consumer's wait. A lost wake-up would leave a consumer waiting for INT32_MAX ms,
    // about 24 days, so it shows up as a hang in the join.
    for (int round = 0; round < 50; ++round) {
        SyncQueue q;
        Item items[4];
        std::atomic<int> got{0};
        std::vector<std::thread> consumers;
        for (int i = 0; i < 4; ++i)
            consumers.emplace_back([&] {
                if (q.TakeFirstWait(INT32_MAX))
                    ++got;
            });
        for (auto& it : items)
            q.PutLast(&it);
        for (auto& t : consumers)
            t.join();
        EXPECT_EQ(got, 4);
    }
}

TEST(TailerWait, KeyWaiterFindsItsKey)
{
    SyncQueue q;
    Item other, mine;
    other.key = 1;
    mine.key = 2;
    std::thread producer([&] {
        q.PutLast(&other);
        q.PutLast(&mine);
    });
    // The key 1 element is queued first but must be passed over and stay in the queue, as the last
    // check confirms.
    EXPECT_EQ(q.TakeIndexWait(2), &mine);
    producer.join();
    EXPECT_EQ(q.TakeFirst(), &other);
}

TEST(TailerWait, KeyWaiterDoesNotStealAWakeUp)
{
    // One waiter wants key 9, another takes anything; a put of key 1 must reach the second.
    SyncQueue q;
    Item one, nine;
    one.key = 1;
    nine.key = 9;
    std::atomic<Item*> anyGot{nullptr};
    std::thread keyed([&] { q.TakeIndexWait(9); });
    std::thread any([&] { anyGot = q.TakeFirstWait(10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    q.PutLast(&one);
    any.join();
    EXPECT_EQ(anyGot.load(), &one);
    // Key 1 does not satisfy the keyed waiter, so its element has to be queued before that thread
    // is joined.
    q.PutLast(&nine);
    keyed.join();
}

TEST(TailerPool, LimitAndReuse)
{
    CTailerPool<Item, int, true> pool(2);
    Item* a = pool.PoolTryAlloc();
    Item* b = pool.PoolTryAlloc();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Both elements allowed by the limit are handed out, so the pool gives null instead of waiting
    // or growing.
    EXPECT_EQ(pool.PoolTryAlloc(), nullptr);
    EXPECT_EQ(pool.Created(), 2);
    pool.PutLast(a);
    // PutLast is the way back into the pool. A returned element is handed out again before a new
    // one is made, so the same address comes back.
    EXPECT_EQ(pool.PoolTryAlloc(), a);
    pool.PutLast(a);
    pool.PutLast(b);
    pool.PoolFlush();
    EXPECT_EQ(pool.Created(), 0);
    EXPECT_EQ(pool.Count(), 0);
}

TEST(TailerPool, UnlimitedPoolGrows)
{
    CTailerPool<Item, int, false> pool;
    std::vector<Item*> got;
    for (int i = 0; i < 100; ++i)
        got.push_back(pool.PoolTryAlloc());
    EXPECT_EQ(pool.Created(), 100);
    // Everything goes back before the flush, since the vector holds plain pointers and frees
    // nothing itself.
    for (Item* e : got)
        pool.PutLast(e);
    pool.PoolFlush();
}

}  // namespace
