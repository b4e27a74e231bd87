#include "HostStorage.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

bool Storable(const std::string& s) { return s.find_first_of("\t\r\n") == std::string::npos; }

}  // namespace

CHostStorage::CHostStorage(std::string path) : path_(std::move(path))
{
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        // "<type>\t<key>\t<value>"
        size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (a != 1 || b == std::string::npos || std::string("birt").find(line[0]) == std::string::npos) {
            fprintf(stderr, "storage: line skipped in %s\n", path_.c_str());
            continue;
        }
        values_[line.substr(2, b - 2)] = Value{line[0], line.substr(b + 1)};
    }
}

CFPropertyListRef CHostStorage::Copy(CFStringRef key)
{
    const char* k = CFStringGetCStringPtr(key, kCFStringEncodingUTF8);
    std::lock_guard<std::mutex> hold(lock_);
    auto it = k ? values_.find(k) : values_.end();
    if (it == values_.end())
        return nullptr;
    const Value& v = it->second;
    switch (v.type) {
    case 'b': return v.text == "true" ? kCFBooleanTrue : kCFBooleanFalse;
    case 'i': {
        int64_t n = strtoll(v.text.c_str(), nullptr, 10);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &n);
    }
    case 'r': {
        double d = strtod(v.text.c_str(), nullptr);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
    }
    default: return CFStringCreateWithCString(nullptr, v.text.c_str(), kCFStringEncodingUTF8);
    }
}

bool CHostStorage::Write(CFStringRef key, CFPropertyListRef value)
{
    const char* k = CFStringGetCStringPtr(key, kCFStringEncodingUTF8);
    if (!k || !*k || !Storable(k) || !value)
        return false;
    Value v;
    CFTypeID type = CFGetTypeID(value);
    if (type == CFBooleanGetTypeID()) {
        v = {'b', CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "true" : "false"};
    } else if (type == CFNumberGetTypeID()) {
        int64_t n;
        double d;
        if (CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &n)) {
            v = {'i', std::to_string(n)};
        } else {
            CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberFloat64Type, &d);
            char text[40];
            snprintf(text, sizeof text, "%.17g", d);
            v = {'r', text};
        }
    } else if (type == CFStringGetTypeID()) {
        v = {'t', CFStringGetCStringPtr(static_cast<CFStringRef>(value), kCFStringEncodingUTF8)};
        if (!Storable(v.text))
            return false;
    } else {
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    values_[k] = v;
    return Save();
}

bool CHostStorage::Remove(CFStringRef key)
{
    const char* k = CFStringGetCStringPtr(key, kCFStringEncodingUTF8);
    std::lock_guard<std::mutex> hold(lock_);
    if (!k || !values_.erase(k))
        return false;
    return Save();
}

bool CHostStorage::Save()
{
    std::string temp = path_ + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& [key, v] : values_)
            out << v.type << '\t' << key << '\t' << v.text << '\n';
        if (!out.flush())
            return false;
    }
    return rename(temp.c_str(), path_.c_str()) == 0;
}
