// File URLs of the stand-in framework.
#pragma once
#include "CFString.h"

typedef const struct CFURLImpl* CFURLRef;
enum CFURLPathStyle : CFIndex { kCFURLPOSIXPathStyle = 0 };

CFTypeID CFURLGetTypeID();
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef path, CFURLPathStyle style, Boolean isDir);
// The path with its terminator; false when it does not fit.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolve, uint8_t* buffer, CFIndex size);
// "file://" and the path; owned by the URL.
CFStringRef CFURLGetString(CFURLRef url);
