// Runs the host program on the built plug-in bundle in a folder of its own.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/LeBytes.h"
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

constexpr size_t kWavHeader = 68;  // as the host's writer makes it

// A JSON number field of the host's "run" summary.
inline uint64_t RunField(const std::string& json, const std::string& name)
{
    size_t at = json.find("\"" + name + "\":");
    return at == std::string::npos ? 0 : strtoull(json.c_str() + at + name.size() + 3, nullptr, 10);
}

// Samples of a 16-channel 32-bit WAV file written by the host, frame after frame.
inline std::vector<int32_t> WavFrames(const std::string& path)
{
    std::string data = testutil::ReadFile(path);
    std::vector<int32_t> out;
    for (size_t at = kWavHeader; at + 4 <= data.size(); at += 4)
        out.push_back(int32_t(RdLe32(reinterpret_cast<const uint8_t*>(data.data() + at))));
    return out;
}

// sox's "RMS lev dB" of one channel over a range of frames ("-inf" for silence).
inline std::string RmsDb(const std::string& wav, int channel, size_t start, size_t frames)
{
    std::string out = testutil::RunTool("sox '" + wav + "' -n trim " + std::to_string(start) + "s " +
                                        std::to_string(frames) + "s remix " + std::to_string(channel) + " stats 2>&1");
    size_t at = out.find("RMS lev dB");
    if (at == std::string::npos)
        return "(no stats) " + out;
    std::string v = out.substr(at + 10, out.find('\n', at) - at - 10);
    return v.substr(v.find_first_not_of(' '));
}

}  // namespace hosttest
