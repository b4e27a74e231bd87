#include "Zolt5Frames.h"

#include <algorithm>
#include <thread>

#include "Zolt5Writer.h"

namespace streamsender {

namespace {

int PacketiseSlice(const zolt5w::SliceFrame& frame, size_t packetBytes, zolt5w::Packetisation& p)
{
    zolt5w::PacketOptions po;
    po.maxPacketBytes = int(packetBytes);
    return zolt5w::Packetise(frame, po, p);
}

// One slice: coded with the short header when its packets fit in 255, else with the long one.
int EncodeSlice(const zolt5w::Picture& band, zolt5w::IntraOptions o, size_t packetBytes, zolt5w::EncodedIntraFrame& f,
                zolt5w::Packetisation& p)
{
    int r = zolt5w::EncodeIntraFrame(band, o, f);
    if (r == zolt5w::kWriterOk)
        r = PacketiseSlice(f.frame, packetBytes, p);
    // Success and other failures both end here; just the packet count leads to a second coding,
    // which fills f and p anew.
    if (r != zolt5w::kWriterTooManyPackets)
        return r;
    // The options came by value, so the long header stays with this slice and does not reach the
    // threads coding its neighbours.
    o.longHeader = true;
    r = zolt5w::EncodeIntraFrame(band, o, f);
    return r == zolt5w::kWriterOk ? PacketiseSlice(f.frame, packetBytes, p) : r;
}

// The group's pan in half luma samples a frame: whole samples across, half ones down, so that
// both the plain and the interpolating fetches are used.
constexpr int kPanX = 4, kPanY = -3;
// Room around the pictures for the pan.
constexpr int kMargin = 64;

}  // namespace

// Also run between the two attempts at a group, so that frames of the first do not stay in front
// of the second. The band heights are left alone, as Init fills them once for both attempts.
void CZolt5Frames::Clear()
{
    frames_.clear();
    decoded_.clear();
    predicted_.clear();
    grouped_ = false;
}

// Moves the bytes out of the packets, so the caller can't use them again. The models must be in
// slice order from the top, and what they point to must live until this returns.
void CZolt5Frames::AddFrame(std::vector<zolt5w::Packetisation>& packets,
                            const std::vector<const zolt5w::Picture*>& models, int height, bool predicted)
{
    std::vector<std::vector<Bytes>> frame;
    for (zolt5w::Packetisation& p : packets) {
        std::vector<Bytes> slice;
        for (zolt5w::CodecPacket& c : p.packets)
            slice.push_back(std::move(c.bytes));
        frame.push_back(std::move(slice));
    }
    frames_.push_back(std::move(frame));
    decoded_.push_back(zolt5w::CropRows(zolt5w::StackRows(models), 0, height));
    predicted_.push_back(predicted);
}

bool CZolt5Frames::Init(const Zolt5FrameOptions& o, std::string* error)
{
    Clear();
    if (o.slices < 1 || o.slices > 8 || o.pictures < 1 || o.gop < 1 || o.sampling < 0 || o.sampling > 2 ||
        (o.bits != 8 && o.bits != 10 && o.bits != 12) || o.width <= 0 || o.height <= 0) {
        *error = "slices 1..8, sampling 0..2, 8, 10 or 12 bits, a size, at least one picture and a group of at "
                 "least one";
        return false;
    }
    // whole macroblocks per band; chroma of 4:2:0 needs 32-line steps
    const int step = o.sampling == 0 ? 32 : 16;
    const int band = (o.height + o.slices * step - 1) / (o.slices * step) * step;
    bands_.clear();
    // The last band is cut to what is left, 1080 - 3 * 272 = 264 lines for 4 slices. The floor of
    // 0 serves small pictures: 16 lines in 4 slices of 4:2:2 give 16, 0, 0, 0.
    for (int s = 0; s < o.slices; ++s)
        bands_.push_back(std::max(0, std::min(band, o.height - s * band)));
    if (o.gop == 1)
        return IntraPictures(o, band, error);
    int r = Group(o, band, false);
    if (r == zolt5w::kWriterTooManyPackets) {
        Clear();
        r = Group(o, band, true);
    }
    if (r != zolt5w::kWriterOk) {
        Clear();
        *error = "the writer could not code or packetise a group of " + std::to_string(o.width) + "x" +
                 std::to_string(band) + " slices (" + std::to_string(r) + ")";
        return false;
    }
    return true;
}

bool CZolt5Frames::IntraPictures(const Zolt5FrameOptions& o, int band, std::string* error)
{
    zolt5w::IntraOptions io;
    io.scale = o.scale;
    for (int p = 0; p < o.pictures; ++p) {
        const zolt5w::Picture whole =
            zolt5w::MakeTestPicture(o.width, band * o.slices, o.sampling, uint32_t(31 * p + 5), o.bits);
        // Sized before the threads start, so that each one writes its own elements and nothing is
        // reallocated under them.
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
        // All threads must be joined before the results are read and before an early return, since
        // destroying a running std::thread ends the program.
        for (std::thread& t : threads)
            t.join();
        std::vector<const zolt5w::Picture*> models;
        for (int s = 0; s < o.slices; ++s) {
            if (result[size_t(s)] != zolt5w::kWriterOk) {
                Clear();
                *error = "the writer could not code or packetise a slice of " + std::to_string(o.width) + "x" +
                         std::to_string(band) + " (" + std::to_string(result[size_t(s)]) + ")";
                return false;
            }
            grouped_ |= coded[size_t(s)].frame.header.longForm;
            // Points into coded, which lives until the end of this round, after AddFrame has used
            // it.
            models.push_back(&coded[size_t(s)].model);
        }
        AddFrame(packets, models, o.height, false);
    }
    return true;
}

int CZolt5Frames::Group(const Zolt5FrameOptions& o, int band, bool longHeader)
{
    const int height = band * o.slices;
    zolt5w::InterEncoder encoder;
    int r = encoder.Init(o.width, std::vector<int>(size_t(o.slices), band), o.sampling);
    if (r != zolt5w::kWriterOk)
        return r;
    const zolt5w::Picture big =
        zolt5w::MakeTestPicture(o.width + 2 * kMargin, height + 2 * kMargin, o.sampling, 5, o.bits);
    // picture k: the big one seen from the margin moved k pan steps
    auto source = [&](int k) {
        return zolt5w::PanPicture(big, 2 * kMargin + k * kPanX, 2 * kMargin + k * kPanY, o.width, height);
    };
    zolt5w::IntraOptions io;
    io.scale = o.scale;
    io.longHeader = longHeader;
    zolt5w::InterOptions po;
    // The same pan that moves the source pictures, so the vectors follow the content; change both
    // together.
    po.vectorX = kPanX;
    po.vectorY = kPanY;
    po.jitter = 1;
    po.prediction = zolt5w::kPredictMixed;  // last, reference, field and bi regions
    po.regionSize = zolt5w::kRegionsMixed;
    po.residual = true;
    po.scale = o.scale;
    po.longHeader = longHeader;
    for (int k = 0; k < o.gop && r == zolt5w::kWriterOk; ++k) {
        zolt5w::EncodedFrame f;
        const zolt5w::Picture picture = source(k);
        po.seed = uint32_t(k);
        // P frames build on what this encoder holds from the frames before, so the pictures must
        // be coded in order from k = 0.
        r = k == 0 ? encoder.EncodeI(picture, io, f) : encoder.EncodeP(&picture, po, f);
        std::vector<zolt5w::Packetisation> packets(f.slices.size());
        std::vector<const zolt5w::Picture*> models;
        for (size_t s = 0; s < f.slices.size() && r == zolt5w::kWriterOk; ++s) {
            r = PacketiseSlice(f.slices[s].frame, o.packetBytes, packets[s]);
            models.push_back(&f.slices[s].model);
        }
        // A frame is kept only when all its slices were packetised.
        if (r == zolt5w::kWriterOk)
            AddFrame(packets, models, o.height, k > 0);
    }
    // Also set after a failure, which does no harm because Init then calls Clear.
    grouped_ = longHeader;
    return r;
}

}  // namespace streamsender
