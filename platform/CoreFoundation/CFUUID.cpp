/*
 * Makes UUID objects from 16 bytes in two ways. Constant ones are looked up in a process-wide list
 * and shared, so equal bytes give the same pointer; created ones are new each time and belong to
 * the caller. Across the two kinds, compare by CFEqual or by the bytes, not by pointer.
 */
#include "CFUUID.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "CFObject.h"

struct CFUUIDImpl : CFObject {
    CFUUIDImpl(const CFUUIDBytes& b, bool forever) : CFObject(kCFTypeUUID, forever), bytes(b) {}
    std::string Describe() const override
    {
        const uint8_t* b = bytes.byte;
        // The text takes 32 hex digits, 4 hyphens and the terminator, 37 bytes in all.
        char text[40];
        snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                 b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        return text;
    }
    const CFUUIDBytes bytes;
};

CFTypeID CFUUIDGetTypeID() { return kCFTypeUUID; }

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
                                         uint8_t b5, uint8_t b6, uint8_t b7, uint8_t b8, uint8_t b9, uint8_t b10,
                                         uint8_t b11, uint8_t b12, uint8_t b13, uint8_t b14, uint8_t b15)
{
    static std::mutex lock;
    // Kept for the life of the process, and never destroyed: callers hold these at exit too.
    static auto* made = new std::vector<const CFUUIDImpl*>;
    CFUUIDBytes want{{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15}};
    // Covers both the search and the insertion; otherwise two threads could each add an object for
    // the same bytes.
    std::lock_guard<std::mutex> hold(lock);
    for (const CFUUIDImpl* u : *made)
        if (memcmp(u->bytes.byte, want.byte, 16) == 0)
            return u;
    made->push_back(new CFUUIDImpl(want, true));
    return made->back();
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) { return new CFUUIDImpl(bytes, false); }

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid)
{
    const CFObject* o = AsObject(uuid);
    // Null or an object of another type gives 16 zero bytes.
    if (!o || o->type != kCFTypeUUID)
        return CFUUIDBytes{};
    return static_cast<const CFUUIDImpl*>(o)->bytes;
}
