/*
 * Keeps one HDR metadata record; reads and writes copy it whole under the same lock.
 */
#include "TransDecoder/Output/DefaultHdr.h"

#include "Common/MutexObj.h"

namespace {
MutexObj HdrMux;
VideoHdrMeta DefaultHdr;
}  // namespace

VideoHdrMeta GetDefaultHdr()
{
    PosixLock lock(HdrMux);
    return DefaultHdr;
}

void SetDefaultHdr(const VideoHdrMeta& hdr)
{
    PosixLock lock(HdrMux);
    DefaultHdr = hdr;
}
