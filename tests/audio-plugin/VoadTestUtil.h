// The plug-in as one test program sees it: created through its factory and initialised once, with
// the host interface of the platform stand-in, its link folder (with the log file, so that log
// lines can be checked) in a temporary folder.
#pragma once
#include <sys/stat.h>

#include <string>

#include "PlugInHost.h"
#include "PropertyDump.h"
#include "support/TestUtil.h"
#include "VoadDriver.h"

namespace voadtest {

struct Plugin {
    testutil::TempDir dir;
    std::string link = LinkDir(dir);
    CHostInterface host{dir.file("storage")};
    AudioServerPlugInDriverRef driver = Create();

    std::string Log() const { return testutil::ReadFile(dir.file("voltdrv.txt")); }

private:
    static std::string LinkDir(const testutil::TempDir& d)
    {
        setenv("ORVEL_AUDIO_LINK_DIR", d.path().c_str(), 1);
        testutil::WriteFile(d.file("voltdrv.txt"), "");  // the log is written only when it exists
        return d.path();
    }
    AudioServerPlugInDriverRef Create()
    {
        auto d = static_cast<AudioServerPlugInDriverRef>(VOAD_Create(nullptr, kAudioServerPlugInTypeUUID));
        if (d)
            (*d)->Initialize(d, host.Ref());
        return d;
    }
};

// Made at the first use and kept to the end of the program (the plug-in's threads run on).
inline Plugin& Voad()
{
    static Plugin p;
    return p;
}

// A property operation as the host program writes it (see PropertyDump.h).
inline std::string Get(const std::string& spec) { return PerformPropOp(Voad().driver, PropOp{false, spec}); }
inline std::string Set(const std::string& spec) { return PerformPropOp(Voad().driver, PropOp{true, spec}); }

// The "status" and "value" parts of an answer.
inline std::string Field(const std::string& json, const std::string& name)
{
    size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos)
        return "(none)";
    at += name.size() + 3;
    int depth = 0;
    size_t end = at;
    for (; end < json.size(); ++end) {
        char c = json[end];
        if (c == '[' || c == '{')
            ++depth;
        else if ((c == ']' || c == '}') && depth-- == 0)
            break;
        else if (c == ',' && depth == 0)
            break;
    }
    return json.substr(at, end - at);
}

}  // namespace voadtest
