// The ZOLT5 library as the codec host and the frame assembler reach it: its record, and the
// library-wide initialisation.
#pragma once
#include "Video/Interface/ZoltLib.h"

namespace zolt5 {

extern const ZoltLib extCall;

// Stores the mode (see CodecResolution); run by the host at every pipeline start.
void CodecLibInit(int mode);
ZoltDecompress* CreateInstance();

}  // namespace zolt5
