/*
 * Holds numbers either as a 64-bit integer or as a double, and the two boolean objects. A number
 * remembers which form it was created with, and reading it back converts from that form. An
 * integer target that cannot take the value exactly receives 0 together with a false result, so
 * callers have to check the result and not the stored value.
 */
#include "CFNumber.h"

#include <cmath>
#include <cstring>

#include "CFObject.h"

struct CFNumberImpl : CFObject {
    CFNumberImpl(bool isFloat, int64_t i, double d) : CFObject(kCFTypeNumber), real(isFloat), whole(i), value(d) {}
    std::string Describe() const override { return real ? std::to_string(value) : std::to_string(whole); }
    // Selects the field that counts: value when true, whole when false. For reals whole is just 0.
    const bool real;
    const int64_t whole;
    const double value;
};

struct CFBooleanImpl : CFObject {
    explicit CFBooleanImpl(bool v) : CFObject(kCFTypeBoolean, true), value(v) {}
    std::string Describe() const override { return value ? "true" : "false"; }
    const bool value;
};

CFTypeID CFNumberGetTypeID() { return kCFTypeNumber; }
CFTypeID CFBooleanGetTypeID() { return kCFTypeBoolean; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value)
{
    if (!value)
        return nullptr;
    switch (type) {
    case kCFNumberSInt32Type: {
        int32_t v;
        // memcpy lets the caller's pointer be unaligned, here and in the other cases.
        memcpy(&v, value, sizeof v);
        return new CFNumberImpl(false, v, double(v));
    }
    case kCFNumberSInt64Type: {
        int64_t v;
        memcpy(&v, value, sizeof v);
        return new CFNumberImpl(false, v, double(v));
    }
    case kCFNumberFloat64Type: {
        double v;
        memcpy(&v, value, sizeof v);
        return new CFNumberImpl(true, 0, v);
    }
    }
    return nullptr;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value)
{
    const CFObject* o = AsObject(number);
    if (!o || o->type != kCFTypeNumber || !value)
        return false;
    const CFNumberImpl* n = static_cast<const CFNumberImpl*>(o);
    switch (type) {
    case kCFNumberSInt32Type: {
        // A real needs to be free of a fraction: 3.0 gives 3, while 3.5 stores 0 and returns
        // false. NaN fails too, as it is unequal to itself.
        bool exact = n->real ? n->value == std::trunc(n->value) && std::fabs(n->value) <= 2147483647.0
                             : n->whole >= INT32_MIN && n->whole <= INT32_MAX;
        int32_t v = exact ? int32_t(n->real ? int64_t(n->value) : n->whole) : 0;
        memcpy(value, &v, sizeof v);
        return exact;
    }
    case kCFNumberSInt64Type: {
        // The bound lies just under the int64_t maximum of about 9.22e18, because casting a double
        // outside the target's range is undefined.
        bool exact = !n->real || (n->value == std::trunc(n->value) && std::fabs(n->value) < 9.2e18);
        int64_t v = exact ? (n->real ? int64_t(n->value) : n->whole) : 0;
        memcpy(value, &v, sizeof v);
        return exact;
    }
    case kCFNumberFloat64Type: {
        double v = n->real ? n->value : double(n->whole);
        memcpy(value, &v, sizeof v);
        return true;
    }
    }
    return false;
}

// These two are static objects, so they must not reach delete; the immortal flag set by their
// constructor makes CFRelease leave them alone.
static const CFBooleanImpl trueValue(true);
static const CFBooleanImpl falseValue(false);
const CFBooleanRef kCFBooleanTrue = &trueValue;
const CFBooleanRef kCFBooleanFalse = &falseValue;

Boolean CFBooleanGetValue(CFBooleanRef value)
{
    const CFObject* o = AsObject(value);
    return o && o->type == kCFTypeBoolean && static_cast<const CFBooleanImpl*>(o)->value;
}
