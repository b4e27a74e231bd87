// Audio plug-ins: they sit between the audio decoder and the sample queues of the audio output.
// The engine inserts interleaved 16-bit frames, asks the plug-in to finish an output frame and
// queues FrameData() instead of its input.
#pragma once
#include "Common/AudioFmt.h"

class CAudioOutputPlugin {
public:
    virtual ~CAudioOutputPlugin() = default;

    virtual const char* Name() = 0;
    virtual bool Open() = 0;  // false: unusable
    virtual void Close() = 0;
    virtual const AudioFmt* InputLimits() = 0;
    virtual bool SetInputConfig(AudioFmt fmt) = 0;  // also derives the output format
    virtual int SetOutputBitrate(unsigned bitrate) = 0;
    virtual const AudioFmt* InputConfig() = 0;
    virtual const AudioFmt* OutputConfig() = 0;
    virtual int LatencySamples() = 0;
    virtual double LatencyTime() = 0;
    // Frames in the output frame finished by the last Process.
    virtual int SamplesPerFrame() = 0;
    // Frames taken, up to the plug-in's room.
    virtual int InsertInterleaved(const void* samples, int channels, int frames) = 0;
    // Finishes the output frame; its frame count, 0 when nothing was taken.
    virtual int Process() = 0;
    virtual int ExtractInterleaved(void* out, int channels) = 0;
    virtual const void* FrameData() = 0;
};

// Channel order from a text of up to 16 channel numbers; null for a null or empty text.
CAudioOutputPlugin* CreateChanSwap(const char* text);
// Downmix to stereo; the mode (0 film, 1 SMPTE, 2 PC/DTS) is clamped to 0..2.
CAudioOutputPlugin* CreateDownMix(int mode);

// What both plug-ins share: the three formats and the frame count of the output frame.
class CAudioPluginBase : public CAudioOutputPlugin {
public:
    CAudioPluginBase(int maxChannels);

    const AudioFmt* InputLimits() override { return &limits_; }
    int SetOutputBitrate(unsigned bitrate) override { return int(bitrate); }
    const AudioFmt* InputConfig() override { return &input_; }
    const AudioFmt* OutputConfig() override { return &output_; }
    int LatencySamples() override { return 0; }
    double LatencyTime() override { return 0; }
    int SamplesPerFrame() override { return frameCount_; }
    int Process() override;

protected:
    // Logs a change of the channel count and stores it; false when the count is unchanged.
    bool TakeChannelCount(int channels, const char* tag);

    AudioFmt limits_;
    AudioFmt input_;
    AudioFmt output_;
    int taken_ = 0;       // frames taken since the last Process
    int frameCount_ = 0;  // frames in the finished output frame
};
