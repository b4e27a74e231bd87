// Contiguous element buffer: data always starts at the storage base, removals move the rest down.
#pragma once
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Common/PosixSync.h"

template <class E>
struct CBufferHead {
    E* rd = nullptr;      // first held element
    E* wr = nullptr;      // next free slot
    E* base = nullptr;    // storage
    size_t capacity = 0;  // elements
    size_t used = 0;      // elements
    unsigned flags : 3 = 0;
};

template <class E>
class CBufferInterface : public CBufferHead<E> {
public:
    virtual void Clear() = 0;
    virtual size_t RepairSize() = 0;
    virtual bool Insert(const E& x) = 0;
    virtual bool Extract(E& x) = 0;
    virtual bool Read(E& x) = 0;
    virtual E* GetElement(size_t i) = 0;
    virtual size_t Remove(size_t n) = 0;
    virtual size_t Append(size_t n) = 0;
    virtual bool InsertBlock(const E* data, size_t n) = 0;
    virtual bool InsertBlock(CBufferInterface* other, size_t n) = 0;
    virtual bool InsertBlockHead(const E* data, size_t n) = 0;
    virtual size_t InsertFrom(CBufferInterface* other) = 0;
    virtual size_t InsertFrom(const E* data, size_t n) = 0;
    virtual bool ExtractBlock(E* data, size_t n) = 0;
    virtual bool ExtractBlock(CBufferInterface* other, size_t n) = 0;
    virtual bool ExtractTailBlock(E* data, size_t n) = 0;
    virtual size_t ExtractTo(E* data, size_t n) = 0;
    virtual size_t ExtractTo(CBufferInterface* other) = 0;
    virtual bool CopyBlock(E* data, size_t n, size_t position) = 0;
    virtual bool CopyBlock(CBufferInterface* other, size_t n) = 0;
    virtual size_t CopyTo(E* data, size_t n, size_t position) = 0;
    virtual size_t CopyTo(CBufferInterface* other) = 0;
    virtual ~CBufferInterface() = default;
};

// Locked true: every operation holds the mutex in use (own recursive one unless given).
template <class E, bool Locked>
class CBufferLinear : public CBufferInterface<E> {
    static_assert(std::is_trivially_copyable_v<E>, "line buffers move elements as bytes");
    using I = CBufferInterface<E>;

public:
    CBufferLinear(E* storage, size_t capacity, size_t used = 0, pthread_mutex_t* mutex = nullptr)
    {
        this->base = this->rd = storage;
        this->capacity = capacity;
        this->used = std::min(used, capacity);
        this->wr = storage + this->used;
        if (mutex) {
            mx_ = mutex;
        } else {
            RecursiveMutexInit(&own_);
            mx_ = &own_;
        }
    }
    ~CBufferLinear() override
    {
        if (mx_ == &own_)
            pthread_mutex_destroy(&own_);
    }
    CBufferLinear(const CBufferLinear&) = delete;
    CBufferLinear& operator=(const CBufferLinear&) = delete;

    pthread_mutex_t* Mutex() { return mx_; }
    size_t Used() const { return this->used; }
    size_t Room() const { return this->capacity - this->used; }
    E* Data() { return this->base; }

    void Clear() override
    {
        Guard g(this);
        this->rd = this->wr = this->base;
        this->used = 0;
    }
    size_t RepairSize() override
    {
        Guard g(this);
        ptrdiff_t n = this->wr - this->rd;
        if (n < 0)
            n += ptrdiff_t(this->capacity);
        this->used = size_t(n);
        return this->used;
    }
    bool Insert(const E& x) override { return InsertBlock(&x, 1); }
    bool Extract(E& x) override { return ExtractBlock(&x, 1); }
    bool Read(E& x) override { return CopyBlock(&x, 1, 0); }
    E* GetElement(size_t i) override { return this->base + i; }
    size_t Remove(size_t n) override
    {
        Guard g(this);
        if (n > this->used)
            return 0;
        Drop(n);
        return n;
    }
    size_t Append(size_t n) override
    {
        Guard g(this);
        if (n > Room())
            return 0;
        Grow(n);
        return n;
    }
    bool InsertBlock(const E* data, size_t n) override
    {
        Guard g(this);
        if (n > Room())
            return false;
        std::memcpy(this->wr, data, n * sizeof(E));
        Grow(n);
        return true;
    }
    bool InsertBlock(I* other, size_t n) override
    {
        Guard g(this);
        if (n > Room() || !other->ExtractBlock(this->wr, n))
            return false;
        Grow(n);
        return true;
    }
    bool InsertBlockHead(const E* data, size_t n) override
    {
        Guard g(this);
        if (n > Room())
            return false;
        std::memmove(this->base + n, this->base, this->used * sizeof(E));
        std::memcpy(this->base, data, n * sizeof(E));
        Grow(n);
        return true;
    }
    size_t InsertFrom(I* other) override
    {
        Guard g(this);
        size_t n = other->ExtractTo(this->wr, Room());
        Grow(n);
        return n;
    }
    size_t InsertFrom(const E* data, size_t n) override
    {
        Guard g(this);
        n = std::min(n, Room());
        std::memcpy(this->wr, data, n * sizeof(E));
        Grow(n);
        return n;
    }
    bool ExtractBlock(E* data, size_t n) override
    {
        Guard g(this);
        if (n > this->used)
            return false;
        std::memcpy(data, this->base, n * sizeof(E));
        Drop(n);
        return true;
    }
    bool ExtractBlock(I* other, size_t n) override
    {
        Guard g(this);
        if (n > this->used || !other->InsertBlock(this->base, n))
            return false;
        Drop(n);
        return true;
    }
    bool ExtractTailBlock(E* data, size_t n) override
    {
        Guard g(this);
        if (n > this->used)
            return false;
        std::memcpy(data, this->wr - n, n * sizeof(E));
        this->used -= n;
        this->wr -= n;
        return true;
    }
    size_t ExtractTo(E* data, size_t n) override
    {
        Guard g(this);
        n = std::min(n, this->used);
        std::memcpy(data, this->base, n * sizeof(E));
        Drop(n);
        return n;
    }
    size_t ExtractTo(I* other) override
    {
        Guard g(this);
        size_t n = other->InsertFrom(this->base, this->used);
        Drop(n);
        return n;
    }
    bool CopyBlock(E* data, size_t n, size_t position) override
    {
        Guard g(this);
        if (position > this->used || n > this->used - position)
            return false;
        std::memcpy(data, this->base + position, n * sizeof(E));
        return true;
    }
    bool CopyBlock(I* other, size_t n) override
    {
        Guard g(this);
        return n <= this->used && other->InsertBlock(this->base, n);
    }
    size_t CopyTo(E* data, size_t n, size_t position) override
    {
        Guard g(this);
        if (position >= this->used)
            return 0;
        n = std::min(n, this->used - position);
        std::memcpy(data, this->base + position, n * sizeof(E));
        return n;
    }
    size_t CopyTo(I* other) override
    {
        Guard g(this);
        return other->InsertFrom(this->base, this->used);
    }

private:
    struct Guard : MaybeLock<Locked> {
        explicit Guard(CBufferLinear* c) : MaybeLock<Locked>(c->mx_) {}
    };
    void Grow(size_t n)
    {
        this->used += n;
        this->wr += n;
    }
    void Drop(size_t n)
    {
        if (n == 0)
            return;
        this->used -= n;
        std::memmove(this->base, this->base + n, this->used * sizeof(E));
        this->rd = this->base;
        this->wr = this->base + this->used;
    }

    pthread_mutex_t own_;
    pthread_mutex_t* mx_;
};

template <class E, size_t N>
struct CBufferBody {
    E storage_[N];
};
template <class E>
struct CBufferBody<E, 0> {
};

// N > 0: the buffer owns N elements of storage; N == 0: storage is supplied at construction.
template <class E, bool Locked, size_t N>
class CLineBuffer : public CBufferBody<E, N>, public CBufferLinear<E, Locked> {
public:
    explicit CLineBuffer(pthread_mutex_t* mutex = nullptr)
        requires(N > 0)
        : CBufferLinear<E, Locked>(this->storage_, N, 0, mutex)
    {
    }
    CLineBuffer(E* storage, size_t capacity, size_t used = 0, pthread_mutex_t* mutex = nullptr)
        requires(N == 0)
        : CBufferLinear<E, Locked>(storage, capacity, used, mutex)
    {
    }
};
