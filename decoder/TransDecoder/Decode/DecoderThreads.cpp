// Least form until the decoder threads come: nothing to decode, so no thread is started.
#include "TransDecoder/Decode/DecoderThreads.h"

int DecoderThreadStart() { return 0; }

void DecoderThreadClose() {}
