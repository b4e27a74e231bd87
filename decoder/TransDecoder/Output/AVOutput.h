// Opening and closing of the video and audio outputs at every pipeline start.
#pragma once
#include "Common/MutexObj.h"

class COutputConverter;

// Guards the open output objects against their opening and closing (and LUT swaps in the converter).
extern MutexObj DecoderMutex;
// The output converter of the open pipeline; null when none.
extern COutputConverter* OutConvert;

// Bit 0 set when no video output is open, bit 1 when no audio output is open (0: both open).
int AVOutputInit();
void AVOutputClose();
