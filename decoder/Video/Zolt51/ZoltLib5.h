// The ZOLT5 library as the codec host and the frame assembler reach it: its record, and the
// library-wide initialisation.
#pragma once
#include "Video/Interface/ZoltLib.h"

namespace zolt5 {

extern const ZoltLib extCall;

extern bool wasInit;

// The library's tables; run once per process, before any slice decodes.
int CodecStaticInit();
// Stores the mode (see CodecResolution) and, the first time or with another mode, runs the
// static initialisation; run by the host at every pipeline start.
void CodecLibInit(int mode);
// A new decompressor, after the static initialisation if none has run.
ZoltDecompress* CreateInstance();

}  // namespace zolt5
