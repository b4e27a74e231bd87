// The codec host's decoder, as the main program uses it.
#pragma once

class CVideoDecoder {
public:
    // Releases the slice decoders and their work areas.
    void Free();
};

extern CVideoDecoder Decoder;
