// The simulated card's own readers of the pixel formats it plays: every pixel to three 16-bit
// components as stored (Y, Cb, Cr with each chroma pair repeated; or R, G, B), not scaled.
#pragma once
#include <cstdint>
#include <vector>

namespace decklinksim {

// False for a format it does not read; out gets width x height x 3 components.
bool UnpackFrame(uint32_t pixelFormat, const uint8_t* bytes, long rowBytes, int width, int height,
                 std::vector<uint16_t>* out);
// A 16-bit RGB PNG of the components.
bool WritePng16(const char* path, const std::vector<uint16_t>& rgb, int width, int height);

}  // namespace decklinksim
