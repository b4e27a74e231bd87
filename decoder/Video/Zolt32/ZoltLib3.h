// The ZOLT3 library as the codec host and the frame assembler reach it.
#pragma once
#include "Video/Interface/ZoltLib.h"

namespace zolt3 {

extern const ZoltLib extCall;

extern bool wasInit;  // the one-time initialisation has run
void CodecStaticInit();
void CodecLibInit(int mode);
ZoltDecompress* CreateInstance();

}  // namespace zolt3
