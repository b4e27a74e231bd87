// Opening and closing of the video and audio outputs at every pipeline start.
#pragma once

// Bit 0 set when no video output is open, bit 1 when no audio output is open (0: both open).
int AVOutputInit();
void AVOutputClose();
