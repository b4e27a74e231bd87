// Our stand-in for the platform's reference-counted object base: retain, release, type and equality.
// Only what the audio plug-in and its host use.
#pragma once
#include <cstdint>

typedef const void* CFTypeRef;
typedef unsigned char Boolean;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef const struct CFAllocatorImpl* CFAllocatorRef;
typedef const struct CFStringImpl* CFStringRef;
typedef CFTypeRef CFPropertyListRef;

#define kCFAllocatorDefault nullptr

enum CFComparisonResult : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
// Same type and same value (texts by their characters, numbers by value, URLs by path).
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
// Writes a description of the object to standard error (the platform's diagnostic output).
void CFShow(CFTypeRef object);
