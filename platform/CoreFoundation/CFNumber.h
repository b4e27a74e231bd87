// Number and boolean objects of the stand-in framework (what the host's storage holds).
#pragma once
#include "CFBase.h"

typedef const struct CFNumberImpl* CFNumberRef;
typedef const struct CFBooleanImpl* CFBooleanRef;
enum CFNumberType : CFIndex { kCFNumberSInt32Type = 3, kCFNumberSInt64Type = 4, kCFNumberFloat64Type = 6 };

CFTypeID CFNumberGetTypeID();
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void* value);
// Converts to the asked type; false when the value does not fit it exactly.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

CFTypeID CFBooleanGetTypeID();
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
Boolean CFBooleanGetValue(CFBooleanRef value);
