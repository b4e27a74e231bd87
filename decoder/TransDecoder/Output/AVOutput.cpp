// Least form until the outputs come: without drivers the choice ends on the null outputs, which always open.
#include "TransDecoder/Output/AVOutput.h"

MutexObj DecoderMutex;
COutputConverter* OutConvert = nullptr;

int AVOutputInit() { return 0; }

void AVOutputClose() {}
