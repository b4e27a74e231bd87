// DeckLink codes as the driver names and sizes them: result codes, connection kinds, pixel
// formats with their row bytes and the engine packing each one stands for.
#pragma once
#include <cstdint>

#include "Common/VideoFmt.h"
#include "Common/VideoPack.h"
#include "Drivers/DeckLink/DeckLinkApi.h"

// "S_OK", "E_FAIL", ... or "0x%08X" (one static buffer).
const char* BmError(BMResult code);
const char* BmGetConnName(int64_t connection);
const char* BmFmtName(uint32_t pixelFormat);
// Row bytes of a card frame of that width; 0 (and an error line) for a format not known here.
int BmFramePitch(int width, uint32_t pixelFormat);
// The card format and packing for bits and encoding; false when none fits.
bool BmFrameMode(int bits, int encoding, uint32_t* pixelFormat, VideoPack* pack);
