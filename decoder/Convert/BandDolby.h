// Dolby Vision output of the band packer: the tunnel (12-bit YCbCr with its metadata carried in RGB
// pixels, Dolby output modes 1 and 4) and the metadata written beside a packed RGB picture (mode 2).
// Only a frame's first band carries metadata and touches the Dolby state.
#pragma once
#include "Common/VideoFrame.h"
#include "Convert/BandGeometry.h"

// Writes the band's rows (and the letterbox rows its place gives it) through the tunnel writer of
// the output packing; nothing for a packing or sampling without one.
void TunnelBand(VideoPacked& out, const VideoFrame& band, const BandPlace& place, bool firstBand, bool lastBand);

// Mode 2: the frame in work's metadata into a packed RGB output picture once every row is written.
void DolbyBesidePicture(VideoPacked& out, const VideoFrame& picture);
