/*
 * Keeps text as a byte string inside a reference-counted object and hands it out by copy or by
 * pointer. The calls that read a text go through Str, which turns null and objects of another type
 * into a null pointer, so each decides what such input means. An encoding other than UTF-8 is
 * refused.
 */
#include "CFString.h"

#include <cstring>

#include "CFObject.h"

struct CFStringImpl : CFObject {
    CFStringImpl(const char* t, bool forever) : CFObject(kCFTypeString, forever), text(t) {}
    std::string Describe() const override { return text; }
    const std::string text;
};

static const CFStringImpl* Str(CFStringRef s)
{
    return s && AsObject(s)->type == kCFTypeString ? static_cast<const CFStringImpl*>(AsObject(s)) : nullptr;
}

CFTypeID CFStringGetTypeID() { return kCFTypeString; }

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding)
{
    if (!text || encoding != kCFStringEncodingUTF8)
        return nullptr;
    return new CFStringImpl(text, false);
}

// Immortal, so the pointer kept by CFSTR survives however often it is released.
CFStringRef CFStringMakeConstant(const char* text) { return new CFStringImpl(text, true); }

Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex size, CFStringEncoding encoding)
{
    const CFStringImpl* s = Str(text);
    if (!buffer || size <= 0)
        return false;
    // Cleared before the checks below, so a failure after this point leaves an empty text.
    buffer[0] = 0;
    // The size has to include the terminator: 5 bytes of text need a buffer of at least 6.
    if (!s || encoding != kCFStringEncodingUTF8 || CFIndex(s->text.size()) >= size)
        return false;
    memcpy(buffer, s->text.c_str(), s->text.size() + 1);
    return true;
}

const char* CFStringGetCStringPtr(CFStringRef text, CFStringEncoding encoding)
{
    const CFStringImpl* s = Str(text);
    return s && encoding == kCFStringEncodingUTF8 ? s->text.c_str() : nullptr;
}

CFIndex CFStringGetLength(CFStringRef text)
{
    const CFStringImpl* s = Str(text);
    return s ? CFIndex(s->text.size()) : 0;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags)
{
    const CFStringImpl* x = Str(a);
    const CFStringImpl* y = Str(b);
    // Null or a foreign object compares like an empty text, so two of them are equal. The flags
    // have no effect.
    int c = (x ? x->text : std::string()).compare(y ? y->text : std::string());
    return c < 0 ? kCFCompareLessThan : c > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}
