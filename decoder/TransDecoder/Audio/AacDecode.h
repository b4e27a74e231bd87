// AAC payloads through faad2. Payloads are gathered in one buffer that the decoder consumes frame
// by frame; the output keeps its own running sample position, which follows the packet time
// stamps only when it drifts too far from them.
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

    int BufferedBytes() const { return bufBytes_; }

private:
    bool OpenDecoder(int rate);
    void CloseDecoder();

    void* dec_ = nullptr;  // faad2 handle
    uint8_t* buf_ = nullptr;
    int bufBytes_ = 0;
    int channels_ = 0;    // last reported by the decoder
    int64_t pos_ = 0;     // running output position in frames
    unsigned bufTs_ = 0;  // time stamp of the packet that started the buffer
    bool firstData_ = false;
};
