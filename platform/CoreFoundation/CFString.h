// Text objects of the stand-in framework: UTF-8 only.
#pragma once
#include "CFBase.h"

typedef uint32_t CFStringEncoding;
enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
typedef unsigned long CFStringCompareFlags;

CFTypeID CFStringGetTypeID();
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* text, CFStringEncoding encoding);
// Copies the text with its terminator; false (and an empty buffer) when it does not fit.
Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex size, CFStringEncoding encoding);
// The text's own characters, valid while the object lives.
const char* CFStringGetCStringPtr(CFStringRef text, CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef text);
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);

// A text that lives as long as the process, made once per place of use.
CFStringRef CFStringMakeConstant(const char* text);
#define CFSTR(s) ([]() -> CFStringRef { static const CFStringRef k_ = CFStringMakeConstant("" s ""); return k_; }())
