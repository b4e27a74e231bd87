/*
 * Picks the banner from stream state and frame age, then tests a decoded frame for dropping in a
 * fixed order, keeping no state between calls.
 */
#include "TransDecoder/Decode/DecoderTurn.h"

#include <algorithm>

#include "TransDecoder/Output/FramePeriods.h"

uint32_t StandbyDelayMs(int standbyDelaySec)
{
    // Clamping to one day before multiplying keeps the product at 86,400,000 at most; a setting of
    // 0 still waits 300 ms.
    return std::max<uint32_t>(uint32_t(std::clamp(standbyDelaySec, 0, 86400)) * 1000, 300);
}

int ChooseBannerKind(const BannerInputs& in)
{
    int kind = kBannerNone;
    if (in.abn)
        kind = kBannerAbn;
    else if (in.streamSelected && in.audioOnly)
        kind = kBannerAudioOnly;
    else if (!in.streamSelected || in.msSinceFrame > StandbyDelayMs(in.standbyDelaySec) ||
             (in.freezeClean && !in.cleanSeen))
        kind = kBannerStandby;
    if (kind != kBannerNone && in.enableStandByImage == 0)
        kind = kBannerBlack;
    return kind;
}

FrameVerdict JudgeFrame(const FrameInputs& in)
{
    if (in.bannerKind == kBannerAudioOnly)
        return kDropAudioOnly;
    if (!in.updated)
        return kDropNotUpdated;
    // Level 1 drops only until the first clean picture; from 2 on, each later dirty picture is
    // dropped too.
    if (in.freezeClean && (!in.cleanSeen || (in.freezeClean >= 2 && in.dirty)))
        return kDropFreeze;
    if (in.late && in.dropCounter < DropLimit(in.rate) && in.networkLatencyMs > LateSkipMs(in.rate))
        return kDropLate;
    return kFrameReady;
}
