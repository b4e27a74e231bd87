// The decoder and observer threads of an open pipeline.
#pragma once

// Starts "Observer" and "Main Decoder" after the outputs and the transport are open; returns 0.
int DecoderThreadStart();
// Stops them again (under a 10 s watchdog) before the transport and the outputs close.
void DecoderThreadClose();
