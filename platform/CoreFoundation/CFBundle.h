// Bundles of the stand-in framework: a folder "<name>/Contents" with "Info.plist", the code in
// "MacOS/" and the resources in "Resources/".
#pragma once
#include "CFURL.h"

typedef struct CFBundleImpl* CFBundleRef;

CFTypeID CFBundleGetTypeID();
// Opens the bundle at a folder; null when it has no readable Info.plist with an identifier.
CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
// A bundle whose code this process has loaded, by identifier (not retained: it lives as long as
// the process); null when none is loaded.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
// The code file named by CFBundleExecutable; null when the key or the file is missing.
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
// "Resources/[subDir/]name[.type]" when that file exists, else null.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subDir);
