// Intrusive singly linked queue (CTailer) and its pooled form (CTailerPool).
// Elements carry their own link and key; queueing never allocates.
// Sync true: every operation holds the mutex and consumers can wait on a condition.
#pragma once
#include <pthread.h>

#include <cstdint>

#include "Common/PosixSync.h"

template <class K>
struct CTailerElement {
    CTailerElement* next = nullptr;
    K key{};
};

template <class T, class K, bool Sync>
class CTailer {
public:
    CTailer() { SyncInit(nullptr); }
    explicit CTailer(pthread_mutex_t* shared) { SyncInit(shared); }
    ~CTailer() { SyncDestroy(); }
    CTailer(const CTailer&) = delete;
    CTailer& operator=(const CTailer&) = delete;

    // Use the given mutex, or the queue's own recursive one.
    void SyncInit(pthread_mutex_t* mutex)
    {
        if (inited_)
            SyncDestroy();
        waiters_ = 0;
        indexWaiters_ = 0;
        if (mutex) {
            mx_ = mutex;
        } else {
            RecursiveMutexInit(&own_);
            mx_ = &own_;
        }
        if constexpr (Sync)
            MonotonicCondInit(&cond_);
        inited_ = true;
    }
    void SyncDestroy()
    {
        if (!inited_)
            return;
        if constexpr (Sync) {
            pthread_mutex_lock(mx_);
            pthread_cond_destroy(&cond_);
            pthread_mutex_unlock(mx_);
        }
        if (mx_ == &own_)
            pthread_mutex_destroy(&own_);
        inited_ = false;
    }

    void TailLock() { pthread_mutex_lock(mx_); }
    void TailUnLock() { pthread_mutex_unlock(mx_); }
    pthread_mutex_t* TailMutex() { return mx_; }

    int64_t Count() const { return count_; }
    T* Head() const { return head_; }
    T* Tail() const { return tail_; }

    void TailClear()
    {
        Guard g(this);
        count_ = 0;
        head_ = tail_ = cursor_ = nullptr;
    }

    void PutFirst(T* e)
    {
        if (!e)
            return;
        Guard g(this);
        e->next = head_;
        head_ = e;
        if (!tail_)
            tail_ = e;
        ++count_;
        WakeOnPut();
    }
    void PutLast(T* e)
    {
        if (!e)
            return;
        Guard g(this);
        e->next = nullptr;
        if (tail_)
            tail_->next = e;
        else
            head_ = e;
        tail_ = e;
        ++count_;
        WakeOnPut();
    }
    // Highest key first; equal keys keep their arrival order.
    void PutBackIndex(T* e)
    {
        if (!e)
            return;
        Guard g(this);
        T* prev = nullptr;
        T* cur = head_;
        while (cur && !(cur->key < e->key)) {
            prev = cur;
            cur = Next(cur);
        }
        e->next = cur;
        if (prev)
            prev->next = e;
        else
            head_ = e;
        if (!cur)
            tail_ = e;
        ++count_;
        WakeOnPut();
    }

    T* TakeFirst()
    {
        Guard g(this);
        return Unlink(nullptr, head_);
    }
    // Waits for a put when empty: forever for 0xFFFFFFFF, else up to ms (monotonic clock).
    T* TakeFirstWait(uint32_t ms)
    {
        Guard g(this);
        if (!head_ && Sync) {
            timespec deadline = MonotonicDeadline(ms);
            ++waiters_;
            while (!head_) {
                if (!WaitOnce(ms == 0xFFFFFFFFu ? nullptr : &deadline))
                    break;
            }
            --waiters_;
        }
        return Unlink(nullptr, head_);
    }
    T* TakeIndex(K key)
    {
        Guard g(this);
        return TakeKeyLocked(key);
    }
    T* TakeIndexWait(K key)
    {
        Guard g(this);
        T* e = TakeKeyLocked(key);
        if constexpr (Sync) {
            ++waiters_;
            ++indexWaiters_;
            while (!e) {
                WaitOnce(nullptr);
                e = TakeKeyLocked(key);
            }
            --indexWaiters_;
            --waiters_;
        }
        return e;
    }
    T* TakeElement(T* e)
    {
        if (!e)
            return nullptr;
        Guard g(this);
        if (cursor_ && cursor_->next == e)
            return Unlink(cursor_, e);
        T* prev = nullptr;
        for (T* cur = head_; cur; prev = cur, cur = Next(cur))
            if (cur == e)
                return Unlink(prev, e);
        return nullptr;
    }

    T* ReadFirst()
    {
        Guard g(this);
        cursor_ = nullptr;
        return head_;
    }
    T* ReadNext(T* e)
    {
        Guard g(this);
        cursor_ = e;
        return e ? Next(e) : nullptr;
    }
    T* ReadElement(T* e)
    {
        Guard g(this);
        T* prev = nullptr;
        for (T* cur = head_; cur; prev = cur, cur = Next(cur))
            if (cur == e) {
                cursor_ = prev;
                return e;
            }
        return nullptr;
    }

    // Moves every element of other to the end of this queue; the two locks are never held together.
    void UnloadLast(CTailer* other)
    {
        if (!other || other == this)
            return;
        other->TailLock();
        T* h = other->head_;
        T* t = other->tail_;
        int64_t n = other->count_;
        other->count_ = 0;
        other->head_ = other->tail_ = other->cursor_ = nullptr;
        other->TailUnLock();
        if (!h)
            return;
        Guard g(this);
        if (tail_)
            tail_->next = h;
        else
            head_ = h;
        tail_ = t;
        count_ += n;
        WakeOnPut();
    }

protected:
    struct Guard : MaybeLock<Sync> {
        explicit Guard(CTailer* c) : MaybeLock<Sync>(c->mx_) {}
    };

    static T* Next(T* e) { return static_cast<T*>(e->next); }

    void WakeOnPut()
    {
        if constexpr (Sync) {
            // Key waiters may pass over an element that is not theirs: wake them all.
            if (indexWaiters_ > 0)
                pthread_cond_broadcast(&cond_);
            else if (waiters_ > 0)
                pthread_cond_signal(&cond_);
        }
    }
    // false on time-out
    bool WaitOnce(const timespec* deadline)
    {
        if constexpr (Sync) {
            if (!deadline)
                return pthread_cond_wait(&cond_, mx_) == 0;
            return pthread_cond_timedwait(&cond_, mx_, deadline) == 0;
        }
        return false;
    }
    void DecSize(int64_t n)
    {
        if (count_ >= n)
            count_ -= n;
        if constexpr (Sync)
            if (count_ > 0 && waiters_ > 0)
                pthread_cond_signal(&cond_);
    }
    T* Unlink(T* prev, T* e)
    {
        if (!e)
            return nullptr;
        if (prev)
            prev->next = e->next;
        else
            head_ = Next(e);
        if (tail_ == e)
            tail_ = prev;
        e->next = nullptr;
        cursor_ = nullptr;
        DecSize(1);
        return e;
    }
    T* TakeKeyLocked(const K& key)
    {
        T* prev = nullptr;
        for (T* cur = head_; cur; prev = cur, cur = Next(cur))
            if (cur->key == key)
                return Unlink(prev, cur);
        return nullptr;
    }

    int64_t count_ = 0;
    T* head_ = nullptr;
    T* tail_ = nullptr;
    T* cursor_ = nullptr;
    int waiters_ = 0;
    int indexWaiters_ = 0;
    bool inited_ = false;
    pthread_mutex_t own_;
    pthread_mutex_t* mx_ = nullptr;
    pthread_cond_t cond_;
};

// Bounded free list: producers borrow with PoolTryAlloc and return with PutLast/PutFirst.
template <class T, class K, bool Sync>
class CTailerPool : public CTailer<T, K, Sync> {
public:
    explicit CTailerPool(int64_t limit = 0) : limit_(limit) {}

    void SetLimit(int64_t limit) { limit_ = limit; }
    int64_t Limit() const { return limit_; }
    int64_t Created() const { return created_; }

    T* PoolTryAlloc()
    {
        typename CTailer<T, K, Sync>::Guard g(this);
        if (T* e = this->TakeFirst())
            return e;
        if (limit_ != 0 && created_ >= limit_)
            return nullptr;
        T* e = new T();
        ++created_;
        return e;
    }
    // Deletes every free element.
    void PoolFlush()
    {
        this->TailLock();
        while (T* e = this->TakeFirst()) {
            delete e;
            --created_;
        }
        this->TailUnLock();
    }

private:
    int64_t limit_;
    int64_t created_ = 0;
};
