// The host's "run" mode: starts the device's I/O and runs cycles of a fixed size paced by the
// host clock through the device's zero time stamps, as the audio server's I/O thread does; each
// cycle reads the input (written to a WAV file) and writes a mix (a tone or silence).
#pragma once
#include <string>

#include "AudioServerPlugIn.h"

struct RunOptions {
    double seconds = 1;
    UInt32 frames = 512;       // frames a cycle
    std::string wav;           // where the input goes; none: not kept
    double toneHz = 0;         // a sine in the mix; 0: silence
    UInt32 toneChannel = 1;    // 1 to 16
    double toneLevel = 0.5;    // of full scale
};

struct RunResult {
    UInt64 cycles = 0;
    UInt64 firstSample = 0;    // the device sample time of the WAV file's first frame
    UInt64 firstNs = 0;        // its host time in nanoseconds
    double meanLateUs = 0;     // how late the cycles woke, against their target host time
    double maxLateUs = 0;
    UInt64 dropoutFrames = 0;  // input frames with every channel 0 after the first sound arrived
    OSStatus status = 0;
};

RunResult RunCycles(AudioServerPlugInDriverRef driver, const RunOptions& options);

// The tone the mix carries at a device sample time, the same in every cycle and for the reader.
int32_t ToneSample(double hz, double level, UInt64 sampleTime);
