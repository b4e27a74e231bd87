// The calibration pattern server: display-calibration software connects over TCP (port
// PortCalMAN, 2100) and asks for one test colour after another; while the server is on, its
// picture replaces the stream and the output is forced to 3840x2160 at 24 frames per second,
// 10-bit RGB. Every forced setting is given back when it stops.
#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "Common/Modules.h"
#include "Common/TskStage.h"
#include "Modules/Calibration/CalCommands.h"

class CProfSect;

class CCalMAN final : public Modules::CModule, public CTskStage {
public:
    CCalMAN();
    ~CCalMAN() override;

    const char* ModuleName() override { return "CalMAN"; }
    int ModuleCreate(CProfSect* section, CCmdLine* line) override;
    int ModuleInit() override { return 0; }
    int ModuleStart() override;
    void ModuleRestart() override;
    void ModuleStopEvent() override;
    void ModuleStopWait() override;
    void ModuleDestroy() override;

    int TskPrev() override;
    int TskFoo() override;
    int TskPost(int result) override;

    bool Active() const { return active_; }
    int Port() const { return port_; }
    // The pattern for the output format, when it was redrawn since the last call; else null.
    VideoMedia* ExportMedia(const VideoFmt& outputFormat);
    // Puts the saved output settings back into the profile (once per session); for an exit that
    // skips the modules' stop.
    void RestoreSettings();

private:
    void Restart();
    void SaveAndForce();
    int OpenListen(int ms);
    void Serve(int fd);
    void Status(const char* a, const char* b);

    CProfSect* section_ = nullptr;
    bool fromCmdLine_ = false;
    std::atomic<bool> active_{false};
    int port_ = 2100;
    std::atomic<int> listenFd_{-1}, clientFd_{-1};
    struct Saved {
        bool present = false;
        std::string value;
    };
    Saved saved_[6];
    bool savedValid_ = false;
    std::mutex stateMx_;  // the pattern state, between the stage thread and the decoder thread
    CalPatternState state_;
    VideoMedia media_;
};

extern CCalMAN CalMAN;

bool CalMAN_Banner();
VideoMedia* CalMAN_ExportMedia(const VideoFmt& outputFormat);
// The pattern drawings (12-bit RGB frames).
void CalRgbPattern(VideoFrame& frame, const ColorRGB& fg, const ColorRGB& bg, int size);
void CalStartPattern(VideoFrame& frame, const char* line1, const char* line2);
