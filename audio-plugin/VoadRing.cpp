/*
 * Keeps one static block of samples that RingPlace fills and RingRead copies out, both reducing
 * their position modulo the ring length. Cells are loaded and stored one by one in relaxed order,
 * so no call waits for another and a reader cannot tell from the ring which frames are new. Volume
 * is applied to the caller's copy, so the ring keeps unscaled samples.
 */
#include "VoadRing.h"

#include <atomic>

#include "Common/LeBytes.h"
#include "VoadState.h"

static std::atomic<int32_t> TempRecvBuff[kDevice_RingFrames * kDevice_Channels];  // 1 MiB, never freed

void RingClear()
{
    for (std::atomic<int32_t>& cell : TempRecvBuff)
        cell.store(0, std::memory_order_relaxed);
}

void RingPlace(uint32_t position, const uint8_t* samples, int channels, uint32_t frames)
{
    const int kept = channels < int(kDevice_Channels) ? channels : int(kDevice_Channels);
    for (uint32_t i = 0; i < frames; ++i) {
        std::atomic<int32_t>* dst = &TempRecvBuff[((position + i) % kDevice_RingFrames) * kDevice_Channels];
        const uint8_t* src = samples + size_t(i) * size_t(channels) * 4;
        int c = 0;
        for (; c < kept; ++c)
            dst[c].store(int32_t(RdLe32(src + 4 * c)), std::memory_order_relaxed);
        for (; c < int(kDevice_Channels); ++c)
            dst[c].store(0, std::memory_order_relaxed);
    }
}

void RingRead(uint64_t sampleTime, uint32_t frames, int32_t* out, float volume)
{
    uint32_t f = uint32_t(sampleTime % kDevice_RingFrames);
    for (uint32_t i = 0; i < frames; ++i) {
        const std::atomic<int32_t>* src = &TempRecvBuff[f * kDevice_Channels];
        for (uint32_t c = 0; c < kDevice_Channels; ++c)
            out[c] = src[c].load(std::memory_order_relaxed);
        out += kDevice_Channels;
        f = (f + 1) % kDevice_RingFrames;
    }
    // The loop has moved out past the last frame, so the scaling steps back to where the copy
    // began.
    ScaleSamples(out - size_t(frames) * kDevice_Channels, size_t(frames) * kDevice_Channels, volume);
}

int32_t RingSample(uint32_t frame, uint32_t channel)
{
    return TempRecvBuff[(frame % kDevice_RingFrames) * kDevice_Channels + channel % kDevice_Channels].load(
        std::memory_order_relaxed);
}

void ScaleSamples(int32_t* samples, size_t count, float volume)
{
    // Written as a negation so that a NaN volume also leaves the samples unchanged.
    if (!(volume < 1.0f))
        return;
    const double v = volume > 0.0f ? volume : 0.0;
    for (size_t i = 0; i < count; ++i)
        samples[i] = int32_t(double(samples[i]) * v);  // |result| ≤ |sample|: always in range
}
