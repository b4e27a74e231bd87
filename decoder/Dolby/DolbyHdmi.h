// The HDMI form of Dolby Vision metadata: a display-management block as the builders write it
// (DolbyBlock.h), received whole from the stream.
#pragma once
#include <cstddef>
#include <cstdint>

// Walks the block field by field while the bytes last (a field that does not fit ends the walk):
// the status takes the size, the source minimum and maximum PQ and the source diagonal as its three
// PQ values, and the number of extension blocks as its trims; that number is returned (0 when the
// block ends before it). With print the fields and the extension blocks go to standard output.
int Dolby_ExtractInfoHDMI(const uint8_t* block, size_t size, bool print);
