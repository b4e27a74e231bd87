// The decoder threads of an open pipeline: "Main Decoder" (or "A/V Checker" in A/V-check mode)
// takes every assembled frame, decodes it, has the converter pack it and queues it on the video
// output, switching to banners and patterns when the stream stops; "Observer" runs once a second
// (keyboard, status lines, banner texts, device watch, HDR values).
#pragma once
#include <atomic>
#include <cstdint>

#include "Common/System.h"

struct FrameReceived;

// Starts "Observer" and then "Main Decoder" after the outputs and the transport are open; returns 0.
int DecoderThreadStart();
// Stops them (under a 10 s watchdog) before the transport and the outputs close; frees the
// banners and the converter. Threads that were never started are not waited for.
void DecoderThreadClose();
// Installs pattern n (0: the black banner) as the output's banner; false without a video output
// or when the output refused it.
bool ShowPattern(int n);

extern std::atomic<int> TerminateMainDecoder;
extern std::atomic<bool> TerminateDecObserver;
extern HANDLE DecObserverEvent;
extern HANDLE HDecode;
extern HANDLE hDecObserverThread;

// Diagnosis of hangs: the decoder thread's step and its loop counter; the output's drift and rate.
extern std::atomic<int> DbgDEC;
extern std::atomic<int> DbgLIV;
extern std::atomic<double> DbgVDrift;
extern std::atomic<double> DbgOutFps;

// Levels (0..255) of the 16 audio channels, 0 when levels are not shown.
extern std::atomic<int32_t> AudioLevelStatus[16];
// Set by the control port when a client asks for the levels: they are measured from then on, as
// with the key ComputeAudioLevel.
extern std::atomic<bool> AudioLevelsAsked;
// 0 none, 1-99 a test-pattern picture, 100 and above a pattern the video device draws.
extern std::atomic<int> ForcePattern;
// The banner must be rebuilt although its kind did not change.
extern std::atomic<int> UpdateBanner;
// The received frame the decoder thread works on (null when none).
extern std::atomic<FrameReceived*> TempRecv;

// What the pipeline did since its start, for the observer's status line.
struct DecoderCounts {
    std::atomic<uint64_t> received{0};  // frames taken from the receive stack
    std::atomic<uint64_t> decoded{0};   // frames the codec host produced a picture for
    std::atomic<uint64_t> refused{0};   // frames the check refused
    std::atomic<uint64_t> queued{0};    // frames queued for showing
    std::atomic<uint64_t> dropped{0};   // frames dropped or skipped (with their log line)
    void Clear();
};
extern DecoderCounts DecCounts;
