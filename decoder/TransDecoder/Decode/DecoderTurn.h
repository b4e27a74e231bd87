// The decisions of one turn of the decoder thread, as plain functions of what the turn knows:
// which banner shows, and whether a decoded frame is shown or dropped.
#pragma once
#include <cstdint>

enum BannerKind { kBannerNone = 0, kBannerBlack = 1, kBannerStandby = 2, kBannerAudioOnly = 3, kBannerAbn = 4 };

struct BannerInputs {
    bool abn = false;            // the stream's info tags have the ABN mode flag
    bool streamSelected = false;
    bool audioOnly = false;      // the stream's info tags mark it audio-only
    uint32_t msSinceFrame = 0;   // since the last received frame
    int standbyDelaySec = 10;    // StandbyDelayTimeSec
    int freezeClean = 0;         // FreezeClean
    bool cleanSeen = false;      // the decoder produced a clean picture since its reset
    int enableStandByImage = 1;  // EnableStandByImage
};
// The banner kind without an active pattern (0 none).
int ChooseBannerKind(const BannerInputs& in);
// The standby delay in ms: StandbyDelayTimeSec x 1000, at least 300.
uint32_t StandbyDelayMs(int standbyDelaySec);

enum FrameVerdict { kFrameReady, kDropAudioOnly, kDropNotUpdated, kDropFreeze, kDropLate };

struct FrameInputs {
    int bannerKind = 0;
    bool updated = true;      // the decoder produced a new picture
    bool dirty = false;       // the picture is not clean
    bool cleanSeen = false;
    int freezeClean = 0;
    bool late = false;
    int dropCounter = 0;      // frames dropped or skipped in a row
    int rate = 25000;         // stream rate, frames per second x 1000
    int networkLatencyMs = 0;
};
FrameVerdict JudgeFrame(const FrameInputs& in);
