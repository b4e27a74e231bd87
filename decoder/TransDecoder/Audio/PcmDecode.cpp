/*
 * Checks a raw PCM payload, copies its whole frames out and sends them to the sink as one block.
 */
#include "TransDecoder/Audio/PcmDecode.h"

#include <cstring>

void DecodePcm(const uint8_t* payload, int length, unsigned timeStampMs, int rate, CAudioSink& sink, AudioFmt& fmt)
{
    const bool fits = length > 0 && length <= kAudioPayloadMax;
    const int channels = fits ? (payload[0] & 0x0F) + 1 : 1;
    // The header byte comes off first, then partial frames fall away: 12 bytes with a low nibble
    // of 1 give 11 / 2 = 5 samples and 5 / 2 = 2 stereo frames.
    const int frames = fits ? ((length - 1) / 2) / channels : 0;
    if (frames <= 0) {
        AudioDecodeRefusal(4, "PCM payload of %i bytes holds no whole frame", length);
        return;
    }
    // The samples start at an odd offset: copy them into aligned storage.
    int16_t samples[kAudioPayloadMax / 2];
    std::memcpy(samples, payload + 1, size_t(frames) * size_t(channels) * 2);
    sink.AudioBlock(channels, rate, samples, frames, timeStampMs * 0.001);
    fmt.rate = uint32_t(rate);
    fmt.channels = uint8_t(channels);
    fmt.bits = 16;
    fmt.codec = CODEC_PCM;
    fmt.extra = 0;
}
