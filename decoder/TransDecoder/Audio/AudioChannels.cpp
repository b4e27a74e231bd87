/*
 * Converts interleaved 16-bit frames between channel counts, with one block copy when the counts
 * match and otherwise frame by frame, testing the mono cases before the plain narrowing and
 * widening ones.
 */
#include "TransDecoder/Audio/AudioChannels.h"

#include <cstring>

void CopyInterleaved(int16_t* dst, int dstChannels, const int16_t* src, int srcChannels, int frames)
{
    if (!dst || !src || dstChannels < 1 || srcChannels < 1 || frames <= 0)
        return;
    const int d = dstChannels;
    const int s = srcChannels;
    if (s == d) {
        std::memcpy(dst, src, size_t(frames) * size_t(d) * sizeof(int16_t));
        return;
    }
    for (int f = 0; f < frames; ++f, dst += d, src += s) {
        if (d == 1) {
            // s is at least 2 here, since equal counts returned above. The added 1 rounds halves
            // up: 3 and 4 give 4.
            dst[0] = int16_t((int(src[0]) + int(src[1]) + 1) >> 1);
        } else if (s == 1) {
            // A stereo frame has no centre channel: the sample goes to both sides.
            if (d == 2) {
                dst[0] = dst[1] = src[0];
            } else {
                std::memset(dst, 0, size_t(d) * sizeof(int16_t));
                dst[2] = src[0];
            }
        } else if (s > d) {
            std::memcpy(dst, src, size_t(d) * sizeof(int16_t));
        } else {
            std::memcpy(dst, src, size_t(s) * sizeof(int16_t));
            std::memset(dst + s, 0, size_t(d - s) * sizeof(int16_t));
        }
    }
}
