// The folder of the pictures the decoder ships (no-metadata pictures, banners): the profile key
// "ResourcePath", by default "Resources" beside the program.
#pragma once
#include <cstddef>

// The path of a file in that folder, bounded to size; returns its length.
int ResourceFile(const char* name, char* dst, size_t size);
