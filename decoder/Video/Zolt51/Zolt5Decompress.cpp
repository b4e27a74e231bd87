/*
 * Puts the slice decoder behind the class the host calls: each method passes the object itself,
 * which is the CSlice, to the codec functions. Construct has to come first; AutoInit then takes
 * the dimensions from a frame, and Decompress and PostProcess work on the geometry it has set.
 */
#include "Video/Zolt51/Zolt5Decompress.h"

#include "Video/Zolt32/FrameChecks.h"
#include "Video/Zolt51/FrameDecode.h"
#include "Video/Zolt51/FrameHeader.h"

namespace zolt5 {

namespace {
// Supplies the shared frame checks with this codec's header readers and limits.
struct Format {
    static constexpr auto SizeValid = FrameSizeValid;
    static constexpr auto ReadSize = CodecReadSize;
    static constexpr auto ReadHeader = CodecReadHeader;
    static constexpr int kMaxWidth = zolt5::kMaxWidth;
    // The height is not checked: the record's slice height is only advertised.
    static bool WithinLimits(int w, int h) { return w <= kMaxWidth && long(w) * h <= kMaxPixels; }
    // The largest height the area limit leaves for a width, rounded down: 1228 for 1920. The width
    // must not be 0.
    static int MaxHeightShown(int w) { return kMaxPixels / w; }
};
using Checks = zolt3::FrameChecks<Format>;
}  // namespace

int Zolt5Decompress::MemorySize() const { return zolt3::CodecMemDescriptorSize() + CodecAllocCommon(nullptr, nullptr); }

int Zolt5Decompress::Construct(void* block, int length) { return CodecDecompressConstruct(this, block, length); }

// A 0x0 geometry passes the size check, so this keeps the buffers, turns the pictures grey and
// marks them dirty.
int Zolt5Decompress::Reset() { return CodecInitCommon(this, 0, 0, SAMPLING_420, ENCODING_YCC, kBits, 0); }

bool Zolt5Decompress::IsDataSupported(const uint8_t* frame) { return Checks::Supported(frame); }

bool Zolt5Decompress::IsDataCompatible(const uint8_t* frame, EColorSampling wanted)
{
    return Checks::Compatible(frame, static_cast<const CSlice&>(*this), wanted);
}

int Zolt5Decompress::AutoInit(const uint8_t* frame, EColorSampling wanted, EColorEncoding enc, int keepPicture)
{
    int w = 0, h = 0;
    if (int r = Checks::Dimensions(frame, &w, &h))
        return r;
    return CodecDecompressInitDirect(this, w, h, wanted, enc, keepPicture);
}

int Zolt5Decompress::Decompress(const uint8_t* frame)
{
    if (!IsConstructed())
        return 0;
    // A result of 0 means no picture was decoded, so the history no longer counts as resting on a
    // complete refresh.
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
