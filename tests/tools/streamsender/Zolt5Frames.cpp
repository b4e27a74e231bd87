#include "Zolt5Frames.h"

#include <algorithm>
#include <thread>

#include "Zolt5Writer.h"

namespace streamsender {

namespace {

// One slice: coded with the short header when its packets fit in 255, else with the long one.
int EncodeSlice(const zolt5w::Picture& band, zolt5w::IntraOptions o, size_t packetBytes, zolt5w::EncodedIntraFrame& f,
                zolt5w::Packetisation& p)
{
    zolt5w::PacketOptions po;
    po.maxPacketBytes = int(packetBytes);
    int r = zolt5w::EncodeIntraFrame(band, o, f);
    if (r == zolt5w::kWriterOk)
        r = zolt5w::Packetise(f.frame, po, p);
    if (r != zolt5w::kWriterTooManyPackets)
        return r;
    o.longHeader = true;
    r = zolt5w::EncodeIntraFrame(band, o, f);
    return r == zolt5w::kWriterOk ? zolt5w::Packetise(f.frame, po, p) : r;
}

}  // namespace

bool CZolt5Frames::Init(const Zolt5FrameOptions& o, std::string* error)
{
    frames_.clear();
    decoded_.clear();
    bands_.clear();
    grouped_ = false;
    if (o.slices < 1 || o.slices > 8 || o.pictures < 1 || o.sampling < 0 || o.sampling > 2 ||
        (o.bits != 8 && o.bits != 10 && o.bits != 12) || o.width <= 0 || o.height <= 0) {
        *error = "slices 1..8, sampling 0..2, 8, 10 or 12 bits, a size and at least one picture";
        return false;
    }
    // whole macroblocks per band; chroma of 4:2:0 needs 32-line steps
    const int step = o.sampling == 0 ? 32 : 16;
    const int band = (o.height + o.slices * step - 1) / (o.slices * step) * step;
    for (int s = 0; s < o.slices; ++s)
        bands_.push_back(std::max(0, std::min(band, o.height - s * band)));
    zolt5w::IntraOptions io;
    io.scale = o.scale;
    for (int p = 0; p < o.pictures; ++p) {
        const zolt5w::Picture whole =
            zolt5w::MakeTestPicture(o.width, band * o.slices, o.sampling, uint32_t(31 * p + 5), o.bits);
        std::vector<zolt5w::EncodedIntraFrame> coded(size_t(o.slices));
        std::vector<zolt5w::Packetisation> packets(size_t(o.slices));
        std::vector<int> result(size_t(o.slices));
        // the slices are independent: coded side by side
        std::vector<std::thread> threads;
        for (int s = 0; s < o.slices; ++s)
            threads.emplace_back([&, s] {
                result[size_t(s)] = EncodeSlice(zolt5w::CropRows(whole, s * band, band), io, o.packetBytes,
                                                coded[size_t(s)], packets[size_t(s)]);
            });
        for (std::thread& t : threads)
            t.join();
        std::vector<std::vector<Bytes>> frame;
        std::vector<const zolt5w::Picture*> models;
        for (int s = 0; s < o.slices; ++s) {
            if (result[size_t(s)] != zolt5w::kWriterOk) {
                *error = "the writer could not code or packetise a slice of " + std::to_string(o.width) + "x" +
                         std::to_string(band) + " (" + std::to_string(result[size_t(s)]) + ")";
                return false;
            }
            grouped_ |= coded[size_t(s)].frame.header.longForm;
            std::vector<Bytes> slice;
            for (zolt5w::CodecPacket& c : packets[size_t(s)].packets)
                slice.push_back(std::move(c.bytes));
            frame.push_back(std::move(slice));
            models.push_back(&coded[size_t(s)].model);
        }
        frames_.push_back(std::move(frame));
        decoded_.push_back(zolt5w::CropRows(zolt5w::StackRows(models), 0, o.height));
    }
    return true;
}

}  // namespace streamsender
