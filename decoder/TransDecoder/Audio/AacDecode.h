// AAC payloads through faad2. Payloads are gathered in one buffer that the decoder consumes frame
// by frame (an ADTS frame only once all its bytes are there: encoders split long frames over
// several payloads); the output keeps its own running sample position, which follows the packet
// time stamps only when it drifts too far from them. Multichannel output is put into the channel
// order of the downmix.
#pragma once
#include <cstdint>

#include "Common/AudioFmt.h"
#include "TransDecoder/Audio/AudioSink.h"

class CAacDecode {
public:
    static constexpr int kBufferSize = 49152;

    CAacDecode() = default;
    ~CAacDecode() { Close(); }
    CAacDecode(const CAacDecode&) = delete;
    CAacDecode& operator=(const CAacDecode&) = delete;

    // With a known channel count fmt becomes rate, that count, AAC; otherwise it stays.
    void Decode(const uint8_t* payload, int length, unsigned timeStampMs, int rate, CAudioSink& sink, AudioFmt& fmt);
    // Destroys the decoder and frees the buffer.
    void Close();

    // The output position a first block after a buffer start takes: the running position d, or
    // the packet time when d has drifted too far from it.
    static int64_t Resync(int64_t d, unsigned timeStampMs, int rate);
    // Bytes of the ADTS frame at the start of data (its header's length field), 0 when data does
    // not start with an ADTS header or holds less than one.
    static int AdtsFrameBytes(const uint8_t* data, int size);
    // For each output channel, the decoded channel that goes there so that a multichannel layout
    // reaches the downmix in the order of its mode (positions as faad2 reports them); false when
    // the layout has no such order (the channels then stay as decoded).
    static bool ChannelOrder(const uint8_t* positions, int channels, int downmixMode, int* order);

    int BufferedBytes() const { return bufBytes_; }

private:
    static constexpr int kAdtsHeader = 7;
    // The header bits every ADTS frame of one stream repeats (data starting with a header).
    static uint32_t AdtsFixedBits(const uint8_t* data);
    // One frame holds at most 2048 samples of 8 channels.
    static constexpr int kMaxFrameSamples = 2048 * 8;

    bool OpenDecoder(int rate);
    // The buffer starts with a frame of this stream (or a piece of a header) whose rest has not
    // arrived yet.
    bool WaitsForRest() const;
    // The samples in the downmix's channel order (in ordered_), or as they are.
    const int16_t* Ordered(const int16_t* samples, const struct NeAACDecFrameInfo& info, int frames);
    void CloseDecoder();

    void* dec_ = nullptr;  // faad2 handle
    uint8_t* buf_ = nullptr;
    int bufBytes_ = 0;
    int channels_ = 0;    // last reported by the decoder
    int64_t pos_ = 0;     // running output position in frames
    unsigned bufTs_ = 0;  // time stamp of the packet that started the buffer
    bool firstData_ = false;
    uint32_t adtsFixed_ = 0;  // AdtsFixedBits of the stream's first frame, 0 when not ADTS
    int downmixMode_ = 0;  // the channel order the downmix expects (key SwapRC)
    int16_t* ordered_ = nullptr;
};
