// Still-image files: pictures loaded into frames by their name's extension.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/VideoFrame.h"

// Loads the file into frame (allocating its planes): 0 when loaded, negative on failure
// (-5 unknown extension).
int FileLoad(const char* path, VideoFrame& frame, int index);
// An uncompressed 24-bit BMP file's bytes into a planar 8-bit RGB frame: 0, or negative for bytes
// that are no such file.
int LoadBmp24(const uint8_t* bytes, size_t size, VideoFrame& frame);
