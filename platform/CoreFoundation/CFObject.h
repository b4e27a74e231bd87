// The common head of every object of the stand-in framework (private to its sources).
#pragma once
#include <atomic>
#include <string>

#include "CFBase.h"

enum : CFTypeID { kCFTypeString = 7, kCFTypeNumber = 22, kCFTypeBoolean = 21, kCFTypeURL = 29, kCFTypeBundle = 31, kCFTypeUUID = 32 };

struct CFObject {
    explicit CFObject(CFTypeID t, bool forever = false) : type(t), immortal(forever) {}
    virtual ~CFObject() = default;
    // Text for CFShow and equality.
    virtual std::string Describe() const = 0;

    std::atomic<CFIndex> refs{1};
    const CFTypeID type;
    const bool immortal;
};

inline const CFObject* AsObject(CFTypeRef ref) { return static_cast<const CFObject*>(ref); }
