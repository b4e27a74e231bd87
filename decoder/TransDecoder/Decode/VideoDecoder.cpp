// Least form until the codec host comes: the decoder holds no slice decoders yet.
#include "TransDecoder/Decode/VideoDecoder.h"

CVideoDecoder Decoder;

void CVideoDecoder::Free() {}
