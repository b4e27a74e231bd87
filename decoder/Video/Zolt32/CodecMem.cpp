#include "Video/Zolt32/CodecMem.h"

#include <cstddef>
#include <cstring>

#include "Common/Log.h"

namespace zolt3 {

namespace {
uint8_t* AlignUp(uint8_t* p, uintptr_t a) { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1)); }

uint8_t* Base(CodecMem* arena) { return AlignUp(reinterpret_cast<uint8_t*>(arena) + sizeof(CodecMem), kCodecMemAlignment); }
}  // namespace

CodecMem* CodecMemConstruct(void* block, int length)
{
    if (!block || length <= 0)
        return nullptr;
    uint8_t* start = static_cast<uint8_t*>(block);
    uint8_t* end = start + length;
    uint8_t* at = AlignUp(start, alignof(CodecMem));
    if (end - at < ptrdiff_t(sizeof(CodecMem)))
        return nullptr;
    CodecMem* arena = reinterpret_cast<CodecMem*>(at);
    if (Base(arena) > end)
        return nullptr;
    arena->self = arena;
    arena->length = int32_t(end - at);
    CodecMemReset(arena);
    return arena;
}

void CodecMemReset(CodecMem* arena)
{
    if (!arena)
        return;
    CodecMem* self = arena->self;
    int32_t length = arena->length;
    std::memset(static_cast<void*>(arena), 0, sizeof(CodecMem));
    arena->self = self;
    arena->length = length;
    arena->base = Base(arena);
    int32_t room = length - int32_t(arena->base - reinterpret_cast<uint8_t*>(arena));
    arena->freePieces[0] = CodecMemPiece{arena->base, room};
    arena->freeCount = 1;
    arena->freeTotal = room;
}

void CodecMemCollect(CodecMem* arena)
{
    if (!arena)
        return;
    bool merged = true;
    while (merged) {
        merged = false;
        for (int i = 0; i < arena->freeCount && !merged; ++i) {
            for (int j = 0; j < arena->freeCount; ++j) {
                CodecMemPiece& a = arena->freePieces[i];
                CodecMemPiece& b = arena->freePieces[j];
                if (i == j || a.ptr + a.size != b.ptr)
                    continue;
                a.size += b.size;
                arena->freePieces[j] = arena->freePieces[--arena->freeCount];
                merged = true;
                break;
            }
        }
    }
}

namespace {
void* FirstFit(CodecMem* arena, int s)
{
    if (arena->allocatedCount >= kCodecMemPieces)
        return nullptr;
    for (int i = 0; i < arena->freeCount; ++i) {
        CodecMemPiece& f = arena->freePieces[i];
        if (f.size > s) {
            uint8_t* p = f.ptr;
            arena->allocated[arena->allocatedCount++] = CodecMemPiece{p, s};
            f.ptr += s;
            f.size -= s;
            arena->freeTotal -= s;
            return p;
        }
    }
    return nullptr;
}
}  // namespace

void* CodecMemAlloc(CodecMem* arena, int n)
{
    if (!arena)
        return nullptr;
    if (n < 0 || n > 0x7FFFFFFF - kCodecMemAlignment) {
        ++arena->failures;
        return nullptr;
    }
    int s = CodecMemAlign(n);
    if (s > arena->freeTotal) {
        LogPrint(5, LogTimer(), "ZOLT", "CodecMemAlloc: >>>>>>>>>>>>> !!!! memory overflow !!!!");
        ++arena->failures;
        return nullptr;
    }
    void* p = FirstFit(arena, s);
    if (!p) {
        CodecMemCollect(arena);
        p = FirstFit(arena, s);
    }
    if (!p) {
        LogPrint(5, LogTimer(), "ZOLT", "CodecMemAlloc: memory overflow!!!!");
        ++arena->failures;
    }
    return p;
}

int CodecMemFails(const CodecMem* arena) { return arena ? arena->failures : 0; }

}  // namespace zolt3

