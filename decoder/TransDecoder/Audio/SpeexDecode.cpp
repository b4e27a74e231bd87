/*
 * Splits a payload into equal Speex frames, decodes each to floats, turns these into integers and
 * sends the upsampled block to the sink. Decode checks the count byte before it lets Create build
 * the decoder, so a refused payload allocates nothing. The decoder state and the upsampler carry
 * over from one payload to the next until Close.
 */
#include "TransDecoder/Audio/SpeexDecode.h"

#include <speex/speex.h>

#include <cmath>
#include <new>

#include "Common/Log.h"

bool CSpeexDecode::Create()
{
    // Once Create has returned, a non-null state_ means that bits_ exists and is initialised;
    // Close relies on this pairing.
    if (state_)
        return true;
    bits_ = new (std::nothrow) SpeexBits;
    state_ = bits_ ? speex_decoder_init(&speex_nb_mode) : nullptr;
    if (!state_) {
        LogPrint(5, LogTimer(), "ADEC", "Can't create Speex decoder");
        delete bits_;
        bits_ = nullptr;
        return false;
    }
    int enhance = 1;
    speex_decoder_ctl(state_, SPEEX_SET_ENH, &enhance);
    speex_bits_init(bits_);
    return true;
}

void CSpeexDecode::Decode(const uint8_t* payload, int length, unsigned timeStampMs, int rate, CAudioSink& sink,
                          AudioFmt& fmt)
{
    if (length < 1)
        return;
    const int count = payload[0];
    // No whole frame: a count of 0, or more frames than bytes.
    if (count == 0 || count > length - 1) {
        AudioDecodeRefusal(4, "Speex payload of %i bytes with %i frames refused", length, count);
        return;
    }
    if (!Create())
        return;
    // Integer division: 62 bytes with a count of 3 give 61 / 3 = 20 bytes a frame, and the last
    // byte stays unread. The check above keeps the result at 1 or more.
    const int frameBytes = (length - 1) / count;
    const int outFrames = kFrameSamples * CUpsampler4::kFactor;
    double t = timeStampMs * 0.001;
    for (int i = 0; i < count; ++i) {
        speex_bits_reset(bits_);
        speex_bits_read_from(bits_, reinterpret_cast<const char*>(payload + 1 + i * frameBytes), frameBytes);
        float pcm[kFrameSamples];
        if (speex_decode(state_, bits_, pcm) != 0)
            continue;  // a lost frame keeps its time for the next one
        int32_t samples[kFrameSamples];
        for (int k = 0; k < kFrameSamples; ++k) {
            float v = pcm[k];
            // Truncated like the integer cast, but a broken frame must not reach an undefined conversion.
            samples[k] = std::isfinite(v) ? int32_t(std::fmax(-1e6f, std::fmin(1e6f, v))) : 0;
        }
        int16_t up[outFrames];
        up_.Process(samples, kFrameSamples, up);
        sink.AudioBlock(1, rate, up, outFrames, t);
        t += double(outFrames) / rate;
    }
    fmt.rate = uint32_t(rate);
    fmt.channels = 1;
    fmt.bits = 16;
    fmt.codec = CODEC_SPEEX;
    fmt.extra = 1;
}

void CSpeexDecode::Close()
{
    if (state_) {
        // This frees the buffer held inside the struct, not the struct itself, so it has to come
        // before the delete.
        speex_bits_destroy(bits_);
        speex_decoder_destroy(state_);
    }
    delete bits_;
    bits_ = nullptr;
    state_ = nullptr;
    up_.Reset();
}
