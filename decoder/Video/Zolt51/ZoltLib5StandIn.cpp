// STAND-IN until the ZOLT5 library is built: the generation-5 record with the library's limits,
// whose entries refuse every packet and every frame, each with a line that says why.
#include <new>

#include "Common/LogLimiter.h"
#include "Video/Zolt51/ZoltLib5.h"
#include "Video/Interface/ZoltDecompress.h"

namespace zolt5 {

namespace {

void Refused(const char* what)
{
    LOG_LIMITED(5, "ZOLT", "ZOLT5 %s refused: this build has no ZOLT5 decoder", what);
}

// A decompressor that takes no frame: the host marks its slices dirty and shows no picture.
class RefusingDecompress : public ZoltDecompress {
public:
    int MemorySize() const override { return kBlock; }
    bool IsConstructed() const override { return constructed_; }
    int Construct(void* block, int length) override
    {
        constructed_ = block && length >= kBlock;
        return constructed_ ? 0 : -1;
    }
    int Reset() override { return 0; }
    bool IsDataSupported(const uint8_t*) override
    {
        Refused("frame");
        return false;
    }
    bool IsDataCompatible(const uint8_t*, EColorSampling) override { return false; }
    int AutoInit(const uint8_t*, EColorSampling, EColorEncoding, int) override
    {
        Refused("frame");
        return -11;
    }
    void SetSlice(int, int, int, ZoltDecompress*, ZoltDecompress*) override {}
    void SetSMP(bool, int) override {}
    int Decompress(const uint8_t*) override
    {
        Refused("frame");
        return 0;
    }
    int PostProcess() override { return 0; }
    VideoDim Dim() const override { return VideoDim{}; }
    VideoSlice GetSlice(bool) const override { return VideoSlice{}; }
    bool IsDirty(bool) override { return true; }
    void SetDirty(bool) override {}
    void LastQuality(int* q1, int* q2, int* q3, int* q4) const override
    {
        for (int* q : {q1, q2, q3, q4})
            if (q)
                *q = 0;
    }

private:
    static constexpr int kBlock = 4096;
    bool constructed_ = false;
};

int CodecMaxNumPackets() { return 255; }
unsigned CodecResolution(unsigned, int) { return 0; }
int CodecPacketNo(const ZOLT_RTP_HEADER* h) { return h->index; }
bool CodecPacketIsLast(const ZOLT_RTP_HEADER*) { return false; }
bool CodecIsCompatible(const ZOLT_RTP_HEADER*)
{
    Refused("packet");
    return false;
}
int CodecReassembleSize(int, const ZOLT_RTP_PACKET* const*, const int*) { return 0; }
int CodecReassembleFrame(uint8_t*, int, const ZOLT_RTP_PACKET* const*, const int*) { return 0; }
int CodecReadHeader(const uint8_t*, int*, int*, int*, int*) { return 0; }

}  // namespace

void CodecLibInit(int) {}

ZoltDecompress* CreateInstance() { return new (std::nothrow) RefusingDecompress(); }

const ZoltLib extCall = {
    5105,      // version
    5,         // generation
    2,         // spare
    12,        // maxBits
    4096,      // maxWidth
    576,       // maxSliceHeight
    0x240000,  // maxPixels
    8,         // maxSlices
    510000,    // maxFrameBytes
    &CodecMaxNumPackets,
    2000,      // packetStride
    &CodecLibInit,
    &CreateInstance,
    &CodecResolution,
    &CodecPacketNo,
    &CodecPacketIsLast,
    &CodecIsCompatible,
    &CodecReassembleSize,
    &CodecReassembleFrame,
    &CodecReadHeader,
};

}  // namespace zolt5
