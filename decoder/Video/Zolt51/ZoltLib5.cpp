#include "Video/Zolt51/ZoltLib5.h"

#include <new>

#include "Video/Zolt51/Coefficients.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Kernels.h"
#include "Video/Zolt51/Reassembly.h"
#include "Video/Zolt51/Zolt5Decompress.h"

namespace zolt5 {

bool wasInit = false;

int CodecStaticInit()
{
    X86_InitOptimizedPointers();
    FillFetchTables();
    CompressInit();
    return 0;
}

void CodecLibInit(int mode)
{
    if (wasInit && mode == CodecMode)
        return;
    wasInit = true;
    CodecMode = mode;
    CodecStaticInit();
}

ZoltDecompress* CreateInstance()
{
    if (!wasInit) {
        wasInit = true;
        CodecStaticInit();
    }
    return new (std::nothrow) Zolt5Decompress();
}

const ZoltLib extCall = {
    5105,  // version
    5,     // generation
    2,     // spare
    kBits,
    kMaxWidth,
    kMaxSliceHeight,
    kMaxPixels,
    8,     // maxSlices
    kMaxFrameSize,
    &CodecMaxNumPackets,
    kPacketStride,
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
