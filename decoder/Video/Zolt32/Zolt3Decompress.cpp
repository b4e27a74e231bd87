#include "Video/Zolt32/Zolt3Decompress.h"

#include "Video/Zolt32/FrameChecks.h"
#include "Video/Zolt32/FrameDecode.h"
#include "Video/Zolt32/FrameHeader.h"

namespace zolt3 {

namespace {
struct Format {
    static constexpr auto SizeValid = FrameSizeValid;
    static constexpr auto ReadSize = CodecReadSize;
    static constexpr auto ReadHeader = CodecReadHeader;
    static constexpr int kMaxWidth = zolt3::kMaxWidth;
    static bool WithinLimits(int w, int h) { return w <= kMaxWidth && h <= kMaxSliceHeight && long(w) * h <= kMaxPixels; }
    static int MaxHeightShown(int) { return kMaxSliceHeight; }
};
using Checks = FrameChecks<Format>;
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

bool Zolt3Decompress::IsDataSupported(const uint8_t* frame) { return Checks::Supported(frame); }

bool Zolt3Decompress::IsDataCompatible(const uint8_t* frame, EColorSampling wanted)
{
    return Checks::Compatible(frame, static_cast<const CSlice&>(*this), wanted);
}

int Zolt3Decompress::AutoInit(const uint8_t* frame, EColorSampling wanted, EColorEncoding enc, int keepPicture)
{
    int w = 0, h = 0;
    if (int r = Checks::Dimensions(frame, &w, &h))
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
