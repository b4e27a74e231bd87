#include "Common/AudioFmt.h"

#include "Common/StrUtils.h"

namespace {

constexpr uint32_t kStdRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
constexpr int kStdRateCount = int(sizeof kStdRates / sizeof kStdRates[0]);

bool IsStdRate(uint32_t rate)
{
    for (uint32_t r : kStdRates)
        if (r == rate)
            return true;
    return false;
}

template <class T>
void Widen(T* dst, const int16_t* src, int count, T scale)
{
    if (!dst || !src)
        return;
    for (int i = 0; i < count; ++i)
        dst[i] = T(src[i]) * scale;
}

}  // namespace

const char* TextECodec(int codec)
{
    static const char* const names[] = {"AAC", "GSM", "SPX", "PCM"};
    return codec >= 0 && codec < 4 ? names[codec] : "N/A";
}

uint32_t RateMaskToHz(uint32_t mask)
{
    for (int n = kStdRateCount - 1; n >= 0; --n)
        if (mask & (1u << n))
            return kStdRates[n];
    return 0;
}

int PrintAudioFmt(char* dst, size_t size, const AudioFmt& f)
{
    if (!dst || !size)
        return 0;
    char rate[24];
    if (IsStdRate(f.rate))
        slprintf(rate, "%uK", f.rate / 1000);
    else
        slprintf(rate, "%uHz", f.rate);
    if (f.bits == 16)
        return slprintf(dst, size, "%hhux%s", f.channels, rate);
    return slprintf(dst, size, "%hhux%s-%hhub", f.channels, rate, f.bits);
}

const char* AudioFmt::Text() const
{
    thread_local char text[64];
    PrintAudioFmt(text, sizeof text, *this);
    return text;
}

void AudioInt16toInt32(int32_t* dst, const int16_t* src, int count)
{
    if (!dst || !src)
        return;
    for (int i = 0; i < count; ++i)
        dst[i] = int32_t(uint32_t(uint16_t(src[i])) << 16);
}

void AudioInt16toFloat32(float* dst, const int16_t* src, int count) { Widen(dst, src, count, 1.0f / 65536); }
void AudioInt16toFloat64(double* dst, const int16_t* src, int count) { Widen(dst, src, count, 1.0 / 65536); }
