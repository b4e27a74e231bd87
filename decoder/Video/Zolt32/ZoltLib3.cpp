#include "Video/Zolt32/ZoltLib3.h"

#include <new>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/BlockOps.h"
#include "Video/Zolt32/Coefficients.h"
#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Prefilter.h"
#include "Video/Zolt32/Quant.h"
#include "Video/Zolt32/Reassembly.h"
#include "Video/Zolt32/Zolt3Decompress.h"

namespace zolt3 {

bool wasInit = false;

void CodecStaticInit()
{
    X86_InitOptimizedPointers();
    FillKernelTables();
    AC_StaticInit();
    BaseClipTableInit();
    CompressInit();
    QuantStaticInit();
    InitFilterCrossBorderStatic();
}

void CodecLibInit(int /*mode*/)
{
    if (wasInit)
        return;
    CodecStaticInit();
    wasInit = true;
}

ZoltDecompress* CreateInstance()
{
    CodecLibInit(0);
    return new (std::nothrow) Zolt3Decompress();
}

const ZoltLib extCall = {
    3205,   // version
    3,      // generation
    2,      // spare
    8,      // maxBits
    kMaxWidth,
    kMaxSliceHeight,
    kMaxPixels,
    8,      // maxSlices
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

}  // namespace zolt3
