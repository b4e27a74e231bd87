// The card's display modes as a list, and the search that picks one for a wanted size, rate and
// scan: exact (16 pixels and 0.01 fps of slack), at twice or half the rate or size, the smallest
// larger mode, the nearest, or the first.
#pragma once
#include <cstdint>
#include <vector>

#include "Drivers/DeckLink/DeckLinkApi.h"

struct DisMode {
    char name[32] = {};
    uint32_t code = bmd::ModeUnknown;
    int rate = 0;  // frames per second x 100
    int width = 0, height = 0;
    uint8_t field = 0;  // neither progressive nor PsF
    uint8_t stereo = 0;
    uint32_t flags = 0;
    int64_t duration = 0, scale = 0;

    bool IsSet() const { return code != bmd::ModeUnknown; }
};

using CModeList = std::vector<DisMode>;

// Frames per second x 100 of a duration and time scale, rounded half away from zero.
int BmModeRate(int64_t duration, int64_t scale);
// The wanted rate (x 100) for an output rate (x 1000), and the alternative at twice or half of it.
int BmWantedRate(int rate1000, int* alternative);

void SearchExact(const CModeList& list, int w, int h, int f, bool field, DisMode* result);
void SearchMoreDim(const CModeList& list, int w, int h, int f, bool field, DisMode* result);
void SearchNearest(const CModeList& list, int w, int h, int f, DisMode* result);

// The whole choice; result stays unset only for an empty list. *how gets the step's log text
// (null for an exact match).
DisMode BmChooseMode(const CModeList& list, int w, int h, int rate1000, bool field, const char** how);
