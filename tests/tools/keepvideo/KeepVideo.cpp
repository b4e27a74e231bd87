#include "KeepVideo.h"

#include <cstdio>
#include <cstdlib>

#include "Common/Log.h"
#include "Common/Modules.h"
#include "PackTool.h"
#include "TransDecoder/Output/OutputHooks.h"

namespace {
constexpr const char* kKeepTag = "KEEP";
}

int CKeepVideo::SetupDevice()
{
    framesInBuffer = 1;
    deviceFmt = outputFmt;
    LogPrint(3, LogTimer(), kKeepTag, "Keeping %s frames in %s", TextVideoPack(pack_), folder_.c_str());
    return 0;
}

void CKeepVideo::FrameToDevice(const VideoOutFrame& frame)
{
    // banners are not kept, and a repeated frame only once
    if (frame.state != VideoMedia::READY || frame.time == lastTime_ || left_ <= 0)
        return;
    lastTime_ = frame.time;
    --left_;
    char path[4096];
    snprintf(path, sizeof path, "%s/frame-%03d.raw", folder_.c_str(), written_++);
    const std::string rows = packtool::Rows(frame.view[0]);
    FILE* f = fopen(path, "wb");
    const bool ok = f && fwrite(rows.data(), 1, rows.size(), f) == rows.size();
    if (f && fclose(f) != 0)
        LogPrint(5, LogTimer(), kKeepTag, "Cannot close %s", path);
    if (ok)
        LogPrint(3, LogTimer(), kKeepTag, "Kept frame %.3f %s %ix%i in %s", frame.time, TextVideoPack(frame.view[0].pack),
                 frame.view[0].width, frame.view[0].height, path);
    else
        LogPrint(5, LogTimer(), kKeepTag, "Cannot write %s", path);
}

namespace {

CVideoOutputComponent* OpenKeepVideo()
{
    const char* folder = getenv("ORVEL_TEST_KEEP_DIR");
    const char* pack = getenv("ORVEL_TEST_KEEP_PACK");
    const char* count = getenv("ORVEL_TEST_KEEP_COUNT");
    VideoPack p = packtool::PackFromText(pack ? pack : "UYVY");
    if (p == VP_NULL) {
        LogPrint(5, LogTimer(), kKeepTag, "Unknown packing %s: UYVY kept", pack);
        p = VP_UYVY;
    }
    return new CKeepVideo(folder, p, count ? atoi(count) : 4);
}

// Put in place of the null video output after main has set the drivers, before the output opens.
class KeepVideoService : public Modules::CModule {
public:
    KeepVideoService() : CModule(true) {}
    const char* ModuleName() override { return "KeepVideo"; }
    int ModuleInit() override
    {
        OutputDriverHooks drivers = DriverHooks();
        drivers.openFakeVideo = OpenKeepVideo;
        SetOutputDriverHooks(drivers);
        return 0;
    }
};

// Built only when asked for, so a test build run without the variable behaves like the real one.
const bool made = getenv("ORVEL_TEST_KEEP_DIR") && (new KeepVideoService, true);

}  // namespace
