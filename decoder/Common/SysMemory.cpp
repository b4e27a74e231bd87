#include "Common/SysMemory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

void* _aligned_malloc(size_t size, size_t alignment)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)))
        return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : alignment) != 0)
        return nullptr;
    return p;
}

void _aligned_free(void* p) { free(p); }

void* AlignedAlloc(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 16;
    if (size > SIZE_MAX - alignment)
        return nullptr;
    size = (size + alignment - 1) & ~(alignment - 1);
    return _aligned_malloc(size, alignment);
}

void AlignedFree(void* p) { _aligned_free(p); }

size_t MemPageSize()
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

void* VirtualAlloc(void* hint, size_t size, uint32_t, uint32_t)
{
    size_t page = MemPageSize();
    if (!hint) {
        if (size > SIZE_MAX - page)
            return nullptr;
        size = (size + page - 1) / page * page;
    }
    void* p = _aligned_malloc(size, page);
    if (p)
        memset(p, 0, size);
    return p;
}

int VirtualFree(void* p, size_t, uint32_t kind)
{
    if (!p)
        return 0;
    if (kind == MEM_RELEASE)
        free(p);
    return 1;
}
