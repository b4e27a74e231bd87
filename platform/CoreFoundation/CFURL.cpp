#include "CFURL.h"

#include <cstring>

#include "CFObject.h"

struct CFURLImpl : CFObject {
    explicit CFURLImpl(std::string p)
        : CFObject(kCFTypeURL), path(std::move(p)), text(CFStringCreateWithCString(nullptr, ("file://" + path).c_str(), kCFStringEncodingUTF8))
    {
    }
    ~CFURLImpl() override { CFRelease(text); }
    std::string Describe() const override { return "file://" + path; }
    // Must stay declared before text: members are initialised in this order, and text is built
    // from path.
    const std::string path;
    const CFStringRef text;
};

static const CFURLImpl* Url(CFURLRef u)
{
    return u && AsObject(u)->type == kCFTypeURL ? static_cast<const CFURLImpl*>(AsObject(u)) : nullptr;
}

CFTypeID CFURLGetTypeID() { return kCFTypeURL; }

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef path, CFURLPathStyle style, Boolean isDir)
{
    const char* p = CFStringGetCStringPtr(path, kCFStringEncodingUTF8);
    if (!p || style != kCFURLPOSIXPathStyle)
        return nullptr;
    std::string s(p);
    // A folder path ends in exactly the slash it needs: "/tmp/a" becomes "/tmp/a/", while
    // "/tmp/a/" is left as it is.
    if (isDir && (s.empty() || s.back() != '/'))
        s += '/';
    return new CFURLImpl(std::move(s));
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, uint8_t* buffer, CFIndex size)
{
    const CFURLImpl* u = Url(url);
    if (!u || !buffer || size <= 0 || CFIndex(u->path.size()) >= size)
        return false;
    memcpy(buffer, u->path.c_str(), u->path.size() + 1);
    return true;
}

CFStringRef CFURLGetString(CFURLRef url)
{
    const CFURLImpl* u = Url(url);
    return u ? u->text : nullptr;
}
