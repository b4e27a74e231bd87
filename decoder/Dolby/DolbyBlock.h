// Builders of the Dolby Vision display-management block (big-endian) that goes into the output
// pictures: from the output format and the HDR settings, from a received content-mapping record,
// or the fixed block used when no usable metadata arrived. Each appends to block.
//
// Layout: 0x00 0x01; YCbCr-to-RGB matrix (nine signed 16-bit, x 8192); luma, chroma, chroma
// offsets (32-bit); RGB-to-LMS matrix (x 16384); transfer function (16, 16, 16, 32 bits); bit depth,
// colour space, chroma format, full range (a byte each); source minimum and maximum PQ and diagonal
// (16-bit); the number of extension blocks; the blocks, each a 32-bit length, a level and its bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/VideoFmt.h"
#include "Common/VideoMedia.h"

// From the output format (matrix, offsets, transfer function) and the HDR settings (mastering
// range, colour space of the LMS matrix); one level-255 block with the run mode. With log the
// choices are logged.
void DolbyCreateFormatData(std::vector<uint8_t>& block, const VideoFmt& format, const VideoHdrMeta& hdr,
                           bool absolute, bool log);
// From a content-mapping record of size bytes (DolbyCmu.h): a level-1 block and one level-2 block
// per trim. encoding is the source picture's (ENCODING_RGB picks the RGB matrix); ipt picks the IPT
// tables. A target display the record names sets the format's colour space. False, with nothing
// appended and the status unchanged, for a record without its fixed fields or with more trims than
// the block can count.
bool DolbyCreateDynamicData(std::vector<uint8_t>& block, const uint8_t* record, size_t size, VideoFmt& format,
                            int encoding, bool ipt);
// The fixed BT.2020 legal-range block (101 bytes).
void DolbyCreateStaticData(std::vector<uint8_t>& block);

// The 12-bit PQ code whose light (code / 4096 on the ST 2084 curve) is nearest to nits; the
// lowest of equally near codes.
int Nits2PQ(int nits);
