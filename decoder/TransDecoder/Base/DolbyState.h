// The Dolby Vision output state that the output set-up and the codec host share (whether metadata
// arrives is the metadata readers' DolbyInfo_Present).
#pragma once
#include <atomic>

// The output's Dolby Vision mode: 0 off, 1, 2 or 4 (set when the outputs open).
extern std::atomic<int> DolbyOutput;
// Decoded frames in a row without metadata while a Dolby mode is on; the output set-up clears it
// when it enables a mode.
extern std::atomic<int> DolbyNoMetaFrames;
