// One slice decoder driven as the codec host drives it: initialised from the first frame (and
// again when a frame does not fit), then Decompress and PostProcess per frame, with the picture
// GetSlice describes after each.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "Video/Zolt32/FrameHeader.h"
#include "decoder/Video/Zolt32/OwnedDecompressor.h"
#include "Picture.h"

namespace zolt3test {

struct SliceDecoder : OwnedDecompressor {
    SliceDecoder() { EXPECT_EQ(constructed, 0); }

    int Decode(const std::vector<uint8_t>& frame, int sampling, bool smp = false)
    {
        if (d->Dim().height == 0 || !d->IsDataCompatible(frame.data(), EColorSampling(sampling))) {
            EXPECT_EQ(d->AutoInit(frame.data(), EColorSampling(sampling), ENCODING_YCC, 0), 0);
        }
        d->SetSMP(smp, 3);
        int r = d->Decompress(frame.data());
        picture = Shown(false);
        d->PostProcess();
        return r;
    }
    // The current picture (the one Decompress wrote) or the previous one.
    zolt3w::Picture Shown(bool previous) const
    {
        VideoSlice s = d->GetSlice(previous);
        const uint8_t* planes[3] = {s.Y, s.U, s.V};
        const int strides[3] = {s.pitch, s.pitchC, s.pitchC};
        return zolt3w::Picture::FromPlanes(planes, strides, s.width, s.lines, int(s.sampling));
    }

    zolt3w::Picture picture;
};

// A frame cut short at every length from its header on decodes to 0 or to the bytes its sections
// covered, never to the cut's own length; nothing is read past a cut (each lies in a vector of
// exactly its size).
inline void ExpectCutsRefused(const std::vector<uint8_t>& frame, int sampling)
{
    SliceDecoder dec;
    testing::internal::CaptureStdout();
    for (size_t n = zolt3::kFrameHeaderBytes; n < frame.size(); ++n) {
        std::vector<uint8_t> cut(frame.begin(), frame.begin() + long(n));
        WrLe32(cut.data(), uint32_t(n - 4));
        const int r = dec.Decode(cut, sampling);
        EXPECT_TRUE(r == 0 || (r >= zolt3::kFrameHeaderBytes && r != int(n))) << n << ": " << r;
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace zolt3test
