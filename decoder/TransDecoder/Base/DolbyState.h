// The Dolby Vision state that the output set-up, the metadata readers and the codec host share.
#pragma once
#include <atomic>

// The output's Dolby Vision mode: 0 off, 1, 2 or 4 (set when the outputs open).
extern std::atomic<int> DolbyOutput;
// Non-zero while Dolby Vision metadata arrives with the stream.
extern std::atomic<int> DolbyInfo_Present;
// Decoded frames in a row without metadata while a Dolby mode is on; the output set-up clears it
// when it enables a mode.
extern std::atomic<int> DolbyNoMetaFrames;
