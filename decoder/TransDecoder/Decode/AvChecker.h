// The "A/V Checker" thread of A/V-check mode: a generated picture with a flash and a 1 kHz tone
// once a second, so the delay between picture and sound can be measured at the outputs.
#pragma once
#include <cstdint>

uint32_t AvCheckerThread(void*);

// The tone of a flash: count 16-bit samples of cos((k + 2) x 7.5 degrees) x 10196.084, truncated.
void AvCheckerTone(int16_t* samples, int count);
