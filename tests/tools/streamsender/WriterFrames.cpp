/*
 * Encodes a few test pictures up front, so that sending a frame is only a lookup. Each picture is
 * cut into bands, each band goes through its own encoder and is packetised, and the encoder's
 * decoded rows are copied to the band's place in one whole picture. Packets and whole pictures are
 * added in step, so the same index finds both.
 */
#include "WriterFrames.h"

#include <algorithm>

#include "Zolt3Writer.h"

namespace streamsender {

bool CWriterFrames::Init(int width, int height, int slices, int sampling, int quantiser, int pictures,
                         size_t packetBytes, std::string* error)
{
    frames_.clear();
    decoded_.clear();
    if (slices < 1 || slices > 8 || pictures < 1 || quantiser < -1 || quantiser > 15) {
        *error = "slices 1..8, quantiser -1..15 and at least one picture";
        return false;
    }
    // whole macroblocks per band; chroma of 4:2:0 needs 32-line steps
    const int step = sampling == 0 ? 32 : 16;
    // Rounded up so that the bands cover the picture: 1080 lines in 4 slices of 4:2:2 give (1080 +
    // 63) / 64 * 16 = 272, and 4 * 272 = 1088.
    const int band = (height + slices * step - 1) / (slices * step) * step;
    zolt3w::PacketOptions po;
    po.maxPacketBytes = int(packetBytes);
    for (int p = 0; p < pictures; ++p) {
        std::vector<std::vector<Bytes>> frame;
        zolt3w::Picture whole(width, height, sampling);
        for (int s = 0; s < slices; ++s) {
            zolt3w::IntraEncoder enc;
            if (enc.Init(width, band, sampling) != 0) {
                *error = "the writer refuses slices of " + std::to_string(width) + "x" + std::to_string(band);
                return false;
            }
            zolt3w::IFrameOptions o;
            o.quantiser = quantiser;
            zolt3w::EncodedIFrame f;
            int r;
            if (quantiser < 0) {
                // The remainder is taken before the sum, so the first value runs 40, 100, 160 and
                // starts again.
                r = enc.EncodeFlat(uint8_t(40 + 60 * p % 180), uint8_t(90 + 30 * s), uint8_t(160 - 20 * p % 80), 0, f);
            } else {
                // With at most 8 slices a step of 17 keeps the seeds apart: picture 0 uses 1 to 8,
                // picture 1 starts at 18.
                const zolt3w::Picture pic = zolt3w::MakeTestPicture(width, band, sampling, uint32_t(17 * p + s + 1));
                r = enc.Encode(pic, o, f);
            }
            std::vector<zolt3w::CodecPacket> packets;
            if (r != 0 || zolt3w::Packetise(f.frame, po, packets) != 0) {
                *error = "the writer could not encode or packetise a slice";
                return false;
            }
            for (int c = 0; c < 3; ++c) {
                const int top = f.decoded.PlaneHeight(c) * s;  // the slice's first line in this plane
                // The second bound drops band rows below the picture, 8 luma lines for 1088
                // against 1080.
                for (int y = 0; y < f.decoded.PlaneHeight(c) && top + y < whole.PlaneHeight(c); ++y)
                    std::copy_n(f.decoded.Row(c, y), whole.PlaneWidth(c), whole.Row(c, top + y));
            }
            std::vector<Bytes> slice;
            for (zolt3w::CodecPacket& c : packets)
                slice.push_back(std::move(c.bytes));
            frame.push_back(std::move(slice));
        }
        frames_.push_back(std::move(frame));
        decoded_.push_back(std::move(whole));
    }
    return true;
}

size_t VideoFrameBytes(const std::vector<std::vector<Bytes>>& frame)
{
    size_t total = 0;
    for (const std::vector<Bytes>& slice : frame)
        for (const Bytes& p : slice)
            total += p.size();
    return total;
}

}  // namespace streamsender
