/*
 * Decodes each whole GSM frame of a payload to mono 16-bit blocks and passes them to the sink with
 * their times. The decoder handle and the upsampler keep their state between calls until Close
 * drops both.
 */
#include "TransDecoder/Audio/GsmDecode.h"

#include <gsm.h>

#include "Common/Log.h"

void CGsmDecode::Decode(const uint8_t* payload, int length, unsigned timeStampMs, int rate, bool lowBand,
                        CAudioSink& sink, AudioFmt& fmt)
{
    // Created on first use, and again by the first Decode after a Close.
    if (!gsm_) {
        gsm_ = gsm_create();
        if (!gsm_) {
            LogPrint(5, LogTimer(), "ADEC", "Can't create GSM decoder");
            return;
        }
    }
    const int outFrames = lowBand ? kFrameSamples * CUpsampler4::kFactor : kFrameSamples;
    double t = timeStampMs * 0.001;
    int pos = 0;
    // The time step sits in the loop header so that a dropped frame, which leaves by continue,
    // still moves t on: 640 low-band samples at 32000 Hz are 20 ms.
    for (; length - pos >= kFrameBytes; pos += kFrameBytes, t += double(outFrames) / rate) {
        gsm_signal pcm[kFrameSamples];
        // libgsm takes the frame as non-const but only reads it.
        if (gsm_decode(gsm_, const_cast<gsm_byte*>(payload + pos), pcm) != 0) {
            AudioDecodeRefusal(4, "GSM frame without its signature dropped");
            continue;
        }
        if (!lowBand) {
            sink.AudioBlock(1, rate, pcm, kFrameSamples, t);
            continue;
        }
        int32_t wide[kFrameSamples];
        for (int i = 0; i < kFrameSamples; ++i)
            wide[i] = pcm[i];
        int16_t up[kFrameSamples * CUpsampler4::kFactor];
        up_.Process(wide, kFrameSamples, up);
        sink.AudioBlock(1, rate, up, outFrames, t);
    }
    if (pos < length)
        AudioDecodeRefusal(5, "GSM size error, should be 33 bytes even");
    fmt.rate = uint32_t(rate);
    fmt.channels = 1;
    fmt.bits = 16;
    fmt.codec = CODEC_GSM;
    fmt.extra = lowBand ? 1 : 0;
}

void CGsmDecode::Close()
{
    if (gsm_)
        gsm_destroy(gsm_);
    gsm_ = nullptr;
    up_.Reset();
}
