/*
 * Turns a text of channel numbers into a map once, then copies every input frame through it into a
 * frame of 16 samples. Inserts append behind the frames already taken until 64 are held, and
 * Process in the base class makes the room free again. The output layout stays at 16 channels
 * whatever the input has.
 */
#include "TransDecoder/Audio/ChanSwap.h"

#include <cstdlib>
#include <new>

#include "Common/Log.h"
#include "Common/StrUtils.h"

#define CHSW_LOG(level, ...) LogPrint(level, LogTimer(), "CHSW", __VA_ARGS__)

CChanSwap::CChanSwap(const char* text) : CAudioPluginBase(kChannels)
{
    CHSW_LOG(3, "ChannelSwap Plugin with params \"%s\"", text ? text : "");
    for (int i = 0; i < kChannels; ++i)
        map_[i] = i;
    const char* p = text ? text : "";
    for (int i = 0; i < kChannels; ++i) {
        char* end = nullptr;
        long v = strtol(p, &end, 10);
        if (end == p)
            break;
        p = end;
        // Far beyond any channel, and |LONG_MIN| must not be taken.
        if (v > 1000 || v < -1000)
            v = 1000;
        // Outputs the text does not reach keep their own channel: "2 1" gives 1, 0, 2, 3 and so
        // on. A 0 becomes -1, which the copy loop turns into silence.
        map_[i] = int(v < 0 ? -v : v) - 1;
    }
    char line[16 * 16] = "";
    int pos = 0;
    for (int i = 0; i < kChannels; ++i)
        pos += splprintf(line, sizeof line, size_t(pos), "%i <- %i ", i, map_[i]);
    CHSW_LOG(3, "TheMap %s", line);
}

bool CChanSwap::Open()
{
    taken_ = 0;
    return true;
}

bool CChanSwap::SetInputConfig(AudioFmt fmt)
{
    input_ = fmt;
    output_ = fmt;
    output_.channels = kChannels;
    return true;
}

int CChanSwap::InsertInterleaved(const void* samples, int channels, int frames)
{
    if (!samples || channels < 1 || channels > 255 || frames <= 0)
        return 0;
    TakeChannelCount(channels, "CHSW");
    const int n = frames < kFrames - taken_ ? frames : kFrames - taken_;
    // Outputs past the input's channel count stay silent even if the map names a source for them.
    const int used = channels < kChannels ? channels : kChannels;
    const int16_t* in = static_cast<const int16_t*>(samples);
    for (int f = 0; f < n; ++f, in += channels) {
        int16_t* out = frame_ + (taken_ + f) * kChannels;
        for (int j = 0; j < used; ++j) {
            const int src = map_[j];
            out[j] = src >= 0 && src < channels ? in[src] : int16_t(0);
        }
        for (int j = used; j < kChannels; ++j)
            out[j] = 0;
    }
    taken_ += n;
    return n;
}

CAudioOutputPlugin* CreateChanSwap(const char* text)
{
    if (!text || !*text)
        return nullptr;
    return new (std::nothrow) CChanSwap(text);
}
