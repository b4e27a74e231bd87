// Helpers of the service tests: settings without a file, the live thread names.
#pragma once
#include <dirent.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "support/CmdArgs.h"
#include "support/TestUtil.h"

namespace svctest {

// Settings held in memory; every section sees the same keys.
class MapProfile : public CProfile {
public:
    std::map<std::string, std::string> values;

    bool WriteProfileString(const char*, const char* key, const char* value) override
    {
        // A null value deletes the key, so later reads give the caller's default again.
        if (value)
            values[key] = value;
        else
            values.erase(key);
        return true;
    }
    int GetProfileString(const char*, const char* key, const char* def, char* dst, size_t size) override
    {
        auto it = values.find(key);
        // A stored value wins even when it is empty; a null def becomes "" so that the copy has a
        // source text.
        return int(sstrcpy(dst, it != values.end() ? it->second.c_str() : def ? def : "", size));
    }
    int GetProfileInt(const char*, const char* key, int def) override
    {
        auto it = values.find(key);
        // def covers only a missing key: a stored text without a leading number, such as "abc",
        // gives 0.
        return it != values.end() ? atoi(it->second.c_str()) : def;
    }
    double GetProfileDouble(const char*, const char* key, double def) override
    {
        auto it = values.find(key);
        return it != values.end() ? atof(it->second.c_str()) : def;
    }
    bool IsProfileContains(const char*, const char* key) override { return values.count(key) != 0; }
};

// DefSection over settings in memory for the object's life.
class ScopedSection {
public:
    // The previous DefSection is kept for the destructor, so nested objects must end in reverse
    // order of their creation.
    ScopedSection() : saved_(DefSection) { DefSection = &section; }
    ~ScopedSection() { DefSection = saved_; }
    ScopedSection(const ScopedSection&) = delete;
    ScopedSection& operator=(const ScopedSection&) = delete;

    MapProfile profile;
    // Built with the address of profile, so both must live in the same object; that is why copying
    // is deleted.
    CProfSect section{"test", &profile};

private:
    CProfSect* saved_;
};

// This process's threads: their /proc folder and the kernel's name (15 characters at most).
struct ThreadEntry {
    std::string dir;
    std::string name;
};

inline std::vector<ThreadEntry> Threads()
{
    std::vector<ThreadEntry> threads;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return threads;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::string dir = std::string("/proc/self/task/") + e->d_name;
        std::string comm = testutil::ReadFile(dir + "/comm");
        // The kernel ends comm with a newline, which would break exact comparisons with names such
        // as "SmpNormal0".
        while (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        threads.push_back({dir, comm});
    }
    closedir(d);
    return threads;
}

// Takes a fresh snapshot and matches by prefix: "Smp" counts SmpNormal0 and SmpCritical0 alike.
// Threads may still be ending, so callers poll with Eventually for a count to reach 0.
inline int CountThreads(const std::string& prefix)
{
    int n = 0;
    for (auto& t : Threads())
        n += t.name.compare(0, prefix.size(), prefix) == 0;
    return n;
}

using testutil::Eventually;

}  // namespace svctest
