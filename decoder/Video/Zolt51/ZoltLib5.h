// The ZOLT5 library as the codec host and the frame assembler reach it.
#pragma once
#include "Video/Interface/ZoltLib.h"

namespace zolt5 {

extern const ZoltLib extCall;

void CodecLibInit(int mode);
ZoltDecompress* CreateInstance();

}  // namespace zolt5
