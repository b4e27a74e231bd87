#include "Video/Zolt32/Zolt3Decompress.h"

#include "Video/Zolt32/FrameDecode.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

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

bool WithinLimits(int w, int h) { return w <= kMaxWidth && h <= kMaxSliceHeight && long(w) * h <= kMaxPixels; }
}  // namespace

int Zolt3Decompress::MemorySize() const { return CodecMemDescriptorSize() + CodecAllocCommon(nullptr, nullptr, true); }

int Zolt3Decompress::Construct(void* block, int length)
{
    static_cast<CSlice&>(*this) = CSlice{};
    if (!block || length < MemorySize())
        return -1;
    CodecMem* mem = CodecMemConstruct(block, length);
    if (!mem)
        return -1;
    if (CodecAllocCommon(this, mem, true) < 0) {
        static_cast<CSlice&>(*this) = CSlice{};
        return -8;
    }
    return 0;
}

int Zolt3Decompress::Reset()
{
    framePending = 0;
    return CodecInitCommon(this, 0, 0, SAMPLING_420, ENCODING_YCC, 0, 0);
}

bool Zolt3Decompress::IsDataSupported(const uint8_t* frame)
{
    int w = 0, h = 0;
    switch (FrameDimensions(frame, &w, &h)) {
    case -10: ZOLT_LOG_LIMITED(5, "ZOLT", "Bad size of frame %u", CodecReadSize(frame)); return false;
    case -11: ZOLT_LOG_LIMITED(5, "ZOLT", "Bad ZOLT header"); return false;
    }
    if (!WithinLimits(w, h)) {
        ZOLT_LOG_LIMITED(4, "ZOLT", "Incompatible dimentions %dx%d vs MAX: %dx%d", w, h, kMaxWidth, kMaxSliceHeight);
        return false;
    }
    return true;
}

bool Zolt3Decompress::IsDataCompatible(const uint8_t* frame, EColorSampling wanted)
{
    int w = 0, h = 0;
    if (FrameDimensions(frame, &w, &h))
        return false;
    if (height != 0)
        return w == width && h == height && wanted == sampling;
    return WithinLimits(w, h);
}

int Zolt3Decompress::AutoInit(const uint8_t* frame, EColorSampling wanted, EColorEncoding enc, int keepPicture)
{
    int w = 0, h = 0;
    if (int r = FrameDimensions(frame, &w, &h))
        return r;
    framePending = 0;
    return CodecDecompressInitDirect(this, w, h, wanted, enc, keepPicture);
}

VideoSlice Zolt3Decompress::GetSlice(bool previousPicture) const
{
    const CodecFrame& f = previousPicture ? previous : current;
    VideoSlice s;
    s.width = width;
    s.height = height;
    s.sampling = sampling;
    s.bits = 8;
    s.rate = 0;
    s.interlaced = false;
    s.viewsMinus1 = view;
    s.alpha = false;
    s.encoding = encoding;
    s.space = SPACE_UNKNOWN;
    s.range = RANGE_FULL;
    s.eotf = OTF_SDR;
    s.lineBytes = width;
    s.pitch = width;
    s.lines = height;
    s.pitchC = sampling == SAMPLING_444 ? width : width / 2;
    s.Y = f.luma;
    s.U = f.cb;
    s.V = f.cr;
    s.A = nullptr;
    s.pos = VideoDim{0, top};
    return s;
}

int Zolt3Decompress::Decompress(const uint8_t* frame)
{
    if (!IsConstructed())
        return 0;
    int r = CodecDecompressMainLoopCached(this, frame);
    if (r == 0)
        dirtyState = kPictureNone;
    return r;
}

int Zolt3Decompress::PostProcess() { return CodecPostProcess(this); }

void Zolt3Decompress::LastQuality(int* q1, int* q2, int* q3, int* q4) const
{
    int a = 15 * quant3 / 11;
    int b = 3 * quant1;
    if (q1)
        *q1 = a;
    if (q2)
        *q2 = a;
    if (q3)
        *q3 = b;
    if (q4)
        *q4 = b;
}

}  // namespace zolt3
