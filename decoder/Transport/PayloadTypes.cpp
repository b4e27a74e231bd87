#include "Transport/PayloadTypes.h"

const uint8_t PAYLOAD_RestoreFake[16] = {0,    50,   51,   0xA0, 0xA1, 0xA2, 0xA3, 0xB0,
                                         0xB1, 0xB2, 0xB3, 0xFE, 0xF9, 0,    0,    0};

EPayloadClass PAYLOAD_Class(uint8_t type)
{
    if (type == 1 || type == 2 || (type >= 32 && type <= PT_VIDEO_LAST) || type == PT_CRYPT_VIDEO ||
        type == PT_CRYPT_VIDEO2)
        return PCLASS_VIDEO;
    if ((type >= 3 && type <= 10) || (type >= PT_AUDIO_FIRST && type <= PT_AUDIO_LAST) || type == PT_CRYPT_AUDIO)
        return PCLASS_AUDIO;
    if (type == PT_FEC_ERASURE || type == PT_FEC_XOR)
        return PCLASS_FEC;
    return PCLASS_OTHER;
}

namespace {

struct VideoRange {
    uint8_t first, last;
    EColorSampling sampling;
    uint8_t slices;
};

constexpr VideoRange kVideoRanges[] = {
    {50, 50, SAMPLING_420, 1},   {51, 51, SAMPLING_422, 1},   {52, 52, SAMPLING_444, 1},
    {64, 67, SAMPLING_420, 4},   {68, 71, SAMPLING_422, 4},   {72, 73, SAMPLING_420, 2},
    {74, 75, SAMPLING_422, 2},   {76, 77, SAMPLING_444, 2},   {80, 87, SAMPLING_420, 8},
    {88, 95, SAMPLING_422, 8},   {96, 99, SAMPLING_444, 4},   {100, 107, SAMPLING_444, 8},
};

}  // namespace

bool PAYLOAD_VideoInfo(uint8_t type, EColorSampling* sampling, int* slices, int* index)
{
    const VideoRange* hit = nullptr;
    for (const VideoRange& r : kVideoRanges)
        if (type >= r.first && type <= r.last)
            hit = &r;
    if (sampling)
        *sampling = hit ? hit->sampling : SAMPLING_420;
    if (slices)
        *slices = hit ? hit->slices : 0;
    if (index)
        *index = hit ? type - hit->first : 0;
    return hit != nullptr;
}
