#include "Video/Zolt51/Zolt5Decompress.h"

#include "Video/Zolt32/ZoltLog.h"
#include "Video/Zolt51/FrameDecode.h"
#include "Video/Zolt51/FrameHeader.h"

namespace zolt5 {

namespace {
// The frame's dimensions: -10 for a size word out of range, -11 for a header that does not read.
int FrameDimensions(const uint8_t* frame, int* w, int* h)
{
    if (!FrameSizeValid(CodecReadSize(frame)))
        return -10;
    if (!CodecReadHeader(frame, nullptr, w, h, nullptr))
        return -11;
    return 0;
}

bool WithinLimits(int w, int h) { return w <= kMaxWidth && long(w) * h <= kMaxPixels; }
}  // namespace

int Zolt5Decompress::MemorySize() const { return zolt3::CodecMemDescriptorSize() + CodecAllocCommon(nullptr, nullptr); }

int Zolt5Decompress::Construct(void* block, int length) { return CodecDecompressConstruct(this, block, length); }

int Zolt5Decompress::Reset() { return CodecInitCommon(this, 0, 0, SAMPLING_420, ENCODING_YCC, kBits, 0); }

bool Zolt5Decompress::IsDataSupported(const uint8_t* frame)
{
    int w = 0, h = 0;
    switch (FrameDimensions(frame, &w, &h)) {
    case -10: ZOLT_LOG_LIMITED(5, "ZOLT", "Bad size of frame %u", CodecReadSize(frame)); return false;
    case -11: ZOLT_LOG_LIMITED(5, "ZOLT", "Bad ZOLT header"); return false;
    }
    if (!WithinLimits(w, h)) {
        ZOLT_LOG_LIMITED(4, "ZOLT", "Incompatible dimentions %dx%d vs MAX: %dx%d", w, h, kMaxWidth, kMaxPixels / w);
        return false;
    }
    return true;
}

bool Zolt5Decompress::IsDataCompatible(const uint8_t* frame, EColorSampling wanted)
{
    int w = 0, h = 0;
    if (FrameDimensions(frame, &w, &h))
        return false;
    if (height != 0)
        return w == width && h == height && wanted == sampling;
    return WithinLimits(w, h);
}

int Zolt5Decompress::AutoInit(const uint8_t* frame, EColorSampling wanted, EColorEncoding enc, int keepPicture)
{
    int w = 0, h = 0;
    if (int r = FrameDimensions(frame, &w, &h))
        return r;
    return CodecDecompressInitDirect(this, w, h, wanted, enc, keepPicture);
}

int Zolt5Decompress::Decompress(const uint8_t* frame)
{
    if (!IsConstructed())
        return 0;
    const int r = CodecDecompressMainLoopCached(this, frame);
    if (r == 0)
        dirtyState = kPictureDirty;
    return r;
}

int Zolt5Decompress::PostProcess() { return CodecPostProcess(this); }

void Zolt5Decompress::LastQuality(int* q1, int* q2, int* q3, int* q4) const
{
    int* out[4] = {q1, q2, q3, q4};
    for (int i = 0; i < 4; ++i) {
        if (out[i])
            *out[i] = quality[i];
    }
}

}  // namespace zolt5
