/*
 * Implements the calls that work on any object through the common CFObject head: counting
 * references, reading the type, comparing and printing. Null is accepted by each of them, and
 * immortal objects skip the counting. Equality and printing both rest on the object's own Describe
 * text.
 */
#include <cstdio>

#include "CFObject.h"

CFTypeRef CFRetain(CFTypeRef object)
{
    const CFObject* o = AsObject(object);
    if (o && !o->immortal)
        const_cast<CFObject*>(o)->refs.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object)
{
    const CFObject* o = AsObject(object);
    if (!o || o->immortal)
        return;
    // fetch_sub returns the count before the decrement, so 1 means this call gave up the last
    // reference.
    if (const_cast<CFObject*>(o)->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete o;
}

CFTypeID CFGetTypeID(CFTypeRef object) { return object ? AsObject(object)->type : 0; }

CFIndex CFGetRetainCount(CFTypeRef object)
{
    const CFObject* o = AsObject(object);
    return o ? o->refs.load(std::memory_order_relaxed) : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b)
{
    if (a == b)
        return true;
    // The type check keeps the text "1" and the whole number 1 apart, as both describe themselves
    // as 1.
    if (!a || !b || AsObject(a)->type != AsObject(b)->type)
        return false;
    return AsObject(a)->Describe() == AsObject(b)->Describe();
}

void CFShow(CFTypeRef object)
{
    std::string text = object ? AsObject(object)->Describe() : std::string("(null)");
    fprintf(stderr, "%s\n", text.c_str());
}
