// A WAV file writer for interleaved signed 32-bit samples (the extensible header, so that any
// channel count is read correctly).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class CWavWriter {
public:
    CWavWriter() = default;
    CWavWriter(const CWavWriter&) = delete;
    CWavWriter& operator=(const CWavWriter&) = delete;
    ~CWavWriter() { Close(); }

    bool Open(const std::string& path, uint32_t rate, uint16_t channels);
    bool Write(const int32_t* frames, uint32_t count);
    // Writes the sizes into the header; false when any write failed.
    bool Close();

private:
    FILE* file_ = nullptr;
    uint32_t rate_ = 0;
    uint16_t channels_ = 0;
    uint64_t bytes_ = 0;
    bool ok_ = false;
};
