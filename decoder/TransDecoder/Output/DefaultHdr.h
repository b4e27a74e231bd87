// The HDR metadata copied into every output frame. The output set-up writes it whole, the
// observer re-reads its luminance values once a second while the decoder thread copies it into
// every frame: each access takes its lock, so a copy never mixes old and new values.
#pragma once
#include "Common/VideoMedia.h"

VideoHdrMeta GetDefaultHdr();
void SetDefaultHdr(const VideoHdrMeta& hdr);
