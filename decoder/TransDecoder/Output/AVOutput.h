// Opening and closing of the video and audio outputs at every pipeline start, and the pipeline
// state the decoder threads and the control port share with them.
#pragma once
#include <atomic>
#include <cstddef>

#include "Common/MutexObj.h"
#include "Common/VideoMedia.h"
#include "TransDecoder/Output/VideoOutput.h"

class CAudioOutputComponent;
class COutputConverter;

// Guards VideoOut, AudioOut and OutConvert against open and close (and LUT swaps). The decoder
// threads read the pointers without it: the pipeline opens them before and closes them after
// those threads.
extern MutexObj DecoderMutex;
extern CVideoOutputComponent* VideoOut;
extern CAudioOutputComponent* AudioOut;
extern COutputConverter* OutConvert;

// True when no real video output could be opened (the observer then watches for a card).
extern std::atomic<bool> CheckVideoOutput;
// The video driver's status text and cable state (refreshed by the decoder thread).
extern char OutStatusStr[256];
extern std::atomic<int> OutCableState;
extern bool DecoderLivePreview;   // previews are produced
extern bool DecoderClearPreview;  // previews come from the decoder's picture, not the output
extern std::atomic<int> AudioActiveChannels;
extern int DebugLatencyControl;   // key DebugLatencyControl, read by the latency regulator

// The output's event sink: the prebuffer reached, the newest received stream time.
class CVideoOutEventProc : public VideoOutEvent {
public:
    void OutOfRebuff(double timeStamp) override;
    uint32_t NetworkTime() override;
};
extern CVideoOutEventProc VideoOutEventProc;

// Bit 0 set when no video output is open, bit 1 when no audio output is open (0: both open).
int AVOutputInit();
void AVOutputClose();

// Under DecoderMutex: the BCD time code of the frame that last started, -1 without video output.
long DecoderLastTimecode();
// Under DecoderMutex: a test tone on the current audio output (nothing without one).
void TestAudioChannel(unsigned durationMs, int channel, unsigned frequencyHz, int levelDb);
// Takes the video driver's status text and cable state (the decoder thread, every turn).
void RefreshOutputStatus(CVideoOutputComponent* video);
// The driver's status text (at most size bytes with its end) and cable state.
void OutputStatus(char* dst, size_t size);
int OutputCable();
