// The "A/V Checker" thread of A/V-check mode: a generated picture with a flash and a 1 kHz tone
// once a second, so the delay between picture and sound can be measured at the outputs.
#pragma once
#include <cstdint>

uint32_t AvCheckerThread(void*);

// The tone of a flash: count 16-bit samples of cos((k + 2) x 7.5 degrees) x 10196.084, truncated.
void AvCheckerTone(int16_t* samples, int count);

// The 48 kHz audio of turn n (frame n) at the export rate (frames per second x 1000), from the
// running position audioPos: count samples up to the end of frame n (0 when none are due), the
// first toneCount of them the tone of a flash (once a second); behind when fewer than 1000 samples
// were due (the checker fell behind).
struct AvCheckAudio {
    bool flash = false;
    int count = 0;
    int toneCount = 0;
    bool behind = false;
};
AvCheckAudio AvCheckerAudio(int64_t n, int rate, int64_t audioPos);
// The audio position of the first turn (frame 10).
int64_t AvCheckerFirstAudio(int rate);
