// What the codec host's tests share: settings in memory, the stream format, the tags of a stream
// and the log of a piece of work.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "AssembledFrame.h"
#include "Common/LogLimiter.h"
#include "Dolby/DolbyInfo.h"
#include "TransDecoder/Base/DolbyState.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/VideoDecoder.h"
#include "Transport/StreamTags.h"
#include "Video/CodecLibs.h"
#include "Video/Zolt32/ZoltLib3.h"
#include "decoder/Services/ServiceTestUtil.h"

namespace hosttest {

// The decoder's settings and process-wide state as a pipeline start leaves them.
class HostEnvironment {
public:
    HostEnvironment()
    {
        saved_ = DefSection;
        DefSection = &section;
        LogLimitOff = true;
        LogLevel = 2;
        RequiredVer = 3;
        libCall = &zolt3::extCall;
        ZoltCodecInit(0);
        DolbyOutput = 0;
        DolbyInfo_Present = 0;
        DolbyNoMetaFrames = 0;
        ForceNoMeta = 1;
        SetStream(1920, 1080, false, 0);
    }
    ~HostEnvironment()
    {
        DefSection = saved_;
        DolbyOutput = 0;
    }

    // StreamFmt as the receive stack sets it from the stream's tags.
    static void SetStream(int width, int height, bool interlaced, int viewsMinus1, int rate = 25000,
                          EColorSampling sampling = SAMPLING_422)
    {
        PosixLock lock(ParamsMux);
        StreamFmt = VideoFmt{};
        StreamFmt.width = width;
        StreamFmt.height = height;
        StreamFmt.interlaced = interlaced;
        StreamFmt.viewsMinus1 = viewsMinus1;
        StreamFmt.rate = rate;
        StreamFmt.sampling = sampling;
        StreamFmt.range = RANGE_NARROW;
        StreamFmt.space = SPACE_REC709;
    }

    svctest::MapProfile profile;
    CProfSect section{"DA_4Z_OROZUZA", &profile};

private:
    CProfSect* saved_;
};

inline SInfoTags Tags(int version = 3205, uint64_t codecFlags = 0)
{
    SInfoTags t;
    t.version = version;
    t.codecFlags = codecFlags;
    t.inputFmt.width = 1920;
    t.inputFmt.height = 1080;
    return t;
}

// The export format of a picture the size of the decoded one.
inline VideoFmt ExportOf(const VideoFmt& view, int height)
{
    VideoFmt f = view;
    f.height = height;
    return f;
}

// Standard output of a piece of work (the decoder's log lines).
template <class F>
std::string LogOf(F work)
{
    testing::internal::CaptureStdout();
    work();
    return testing::internal::GetCapturedStdout();
}

inline int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace hosttest
