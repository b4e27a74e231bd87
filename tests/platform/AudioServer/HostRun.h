// Runs the host program on the built plug-in bundle in a folder of its own.
#pragma once
#include <string>

#include "support/TestUtil.h"

namespace hosttest {

struct Host {
    testutil::TempDir dir;
    std::string storage = dir.file("storage");

    Host() { testutil::WriteFile(dir.file("voltdrv.txt"), ""); }

    // The program's JSON output; status receives its exit status.
    std::string Run(const std::string& args, int* status = nullptr) const
    {
        return testutil::RunTool(std::string(ORVEL_AUDIO_HOST) + " " + args + " --bundle '" VOAD_BUNDLE "' --storage '" +
                                     storage + "' --link-dir '" + dir.path() + "' 2>/dev/null",
                                 status);
    }
};

// The line of a JSON dump that starts with the given text, or "".
inline std::string LineWith(const std::string& json, const std::string& start)
{
    size_t at = json.find("\n" + start);
    if (at == std::string::npos)
        return "";
    size_t end = json.find('\n', at + 1);
    return json.substr(at + 1, end - at - 1);
}

}  // namespace hosttest
