/*
 * Writes samples to a file whose final size is unknown until the end. Open puts down a header with
 * a data size of zero, Write appends samples and counts their bytes in bytes_, and Close returns
 * to the start and rewrites the header with that count. The ok_ flag carries a failure forward, so
 * after one bad write the later Write and Close calls on that file answer false too.
 */
#include "WavFile.h"

#include <cstring>

#include "Common/LeBytes.h"

namespace {

constexpr size_t kHeaderSize = 68;  // RIFF, WAVE, an extensible fmt chunk (40 bytes) and the data chunk head

void Header(uint8_t* h, uint32_t rate, uint16_t channels, uint64_t bytes)
{
    // The RIFF size written below is 60 + data and must fit in 32 bits. A larger count is held at
    // 4294967227, which makes that field 4294967287 instead of wrapping to a small number.
    const uint32_t data = bytes > 0xFFFFFFFFu - kHeaderSize ? 0xFFFFFFFFu - kHeaderSize : uint32_t(bytes);
    memcpy(h, "RIFF", 4);
    WrLe32(h + 4, uint32_t(kHeaderSize - 8 + data));
    memcpy(h + 8, "WAVEfmt ", 8);
    WrLe32(h + 16, 40);
    WrLe16(h + 20, 0xFFFE);  // extensible
    WrLe16(h + 22, channels);
    WrLe32(h + 24, rate);
    WrLe32(h + 28, rate * channels * 4u);
    WrLe16(h + 32, uint16_t(channels * 4u));
    WrLe16(h + 34, 32);
    WrLe16(h + 36, 22);
    WrLe16(h + 38, 32);      // valid bits
    WrLe32(h + 40, 0);       // no speaker positions
    static const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    memcpy(h + 44, pcm, 16);
    memcpy(h + 60, "data", 4);
    WrLe32(h + 64, data);
}

}  // namespace

bool CWavWriter::Open(const std::string& path, uint32_t rate, uint16_t channels)
{
    Close();
    file_ = fopen(path.c_str(), "wb");
    if (!file_)
        return false;
    channels_ = channels;
    bytes_ = 0;
    uint8_t h[kHeaderSize];
    Header(h, rate, channels, 0);
    ok_ = fwrite(h, 1, sizeof h, file_) == sizeof h;
    rate_ = rate;
    return ok_;
}

bool CWavWriter::Write(const int32_t* frames, uint32_t count)
{
    if (!file_)
        return false;
    const size_t n = size_t(count) * channels_;
    uint8_t chunk[4096];
    for (size_t i = 0; i < n;) {
        size_t m = 0;
        for (; m + 4 <= sizeof chunk && i < n; m += 4, ++i)
            WrLe32(chunk + m, uint32_t(frames[i]));
        // After a failure the && skips fwrite, so the loop runs out without touching the file
        // again.
        ok_ = ok_ && fwrite(chunk, 1, m, file_) == m;
    }
    bytes_ += n * 4;
    return ok_;
}

bool CWavWriter::Close()
{
    // With no file open this repeats the last result, so the destructor may follow an explicit
    // Close.
    if (!file_)
        return ok_;
    uint8_t h[kHeaderSize];
    Header(h, rate_, channels_, bytes_);
    ok_ = ok_ && fseek(file_, 0, SEEK_SET) == 0 && fwrite(h, 1, sizeof h, file_) == sizeof h;
    // fclose stands first so that the file is closed even when ok_ is already false; it also
    // reports errors in flushing buffered data.
    ok_ = fclose(file_) == 0 && ok_;
    file_ = nullptr;
    return ok_;
}
