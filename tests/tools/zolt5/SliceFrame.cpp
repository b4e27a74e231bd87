/*
 * Assembles slice frames from a header and sections, and makes frames of a chosen size or with
 * random contents for tests. The Add methods for each form build a section and pass it to Add,
 * which accepts only the next id of the frame type's order; AddUnordered and AddTrailing go round
 * that check. Nothing is serialised until Build, which needs all the sizes before it can write the
 * header. Start must come first, since it sets the type that the order follows and clears what an
 * earlier frame left.
 */
#include "SliceFrame.h"

#include <random>

namespace zolt5w {

// Returns the first match if an id occurs twice. The pointer leads into `sections` and is lost
// when that vector changes.
const Section* SliceFrame::Find(uint8_t id) const
{
    for (const Section& s : sections)
        if (s.id == id)
            return &s;
    return nullptr;
}

void SliceFrameBuilder::Start(const FrameHeader& header)
{
    header_ = header;
    sections_.clear();
    trailing_.clear();
    ordered_ = 0;
}

// Counts only sections that came through Add, so an unordered one does not move the sequence on.
int SliceFrameBuilder::NextId() const
{
    const std::vector<uint8_t>& order = SectionOrder(header_.type);
    return ordered_ < order.size() ? order[ordered_] : -1;
}

int SliceFrameBuilder::Add(Section section)
{
    // Once the sequence is complete NextId gives -1, which no 8-bit id equals, so further sections
    // are refused too.
    if (NextId() != section.id)
        return kWriterBadOrder;
    sections_.push_back(std::move(section));
    ++ordered_;
    return kWriterOk;
}

int SliceFrameBuilder::AddRaw(uint8_t id, const std::vector<uint8_t>& data)
{
    Section s;
    int r = RawSection(id, data.data(), data.size(), s);
    return r == kWriterOk ? Add(std::move(s)) : r;
}

int SliceFrameBuilder::AddPacked(uint8_t id, const std::vector<uint8_t>& data)
{
    Section s;
    int r = PackedSection(id, data.data(), data.size(), s);
    return r == kWriterOk ? Add(std::move(s)) : r;
}

int SliceFrameBuilder::AddByteArray(uint8_t id, const std::vector<uint8_t>& data, ByteArrayForm form)
{
    switch (form) {
    case kFormStored:
        return AddRaw(id, data);
    case kFormPacked:
        return AddPacked(id, data);
    default: {
        Section s;
        int r = ByteArraySection(id, data.data(), data.size(), s);
        return r == kWriterOk ? Add(std::move(s)) : r;
    }
    }
}

int SliceFrameBuilder::AddArith(uint8_t id, ArithEncoder& encoder)
{
    Section s;
    int r = ArithSection(id, encoder, s);
    return r == kWriterOk ? Add(std::move(s)) : r;
}

int SliceFrameBuilder::AddEmpty(uint8_t id, bool raw)
{
    return Add(EmptySection(id, raw));
}

void SliceFrameBuilder::AddUnordered(Section section)
{
    sections_.push_back(std::move(section));
}

void SliceFrameBuilder::AddTrailing(const std::vector<uint8_t>& bytes)
{
    trailing_.insert(trailing_.end(), bytes.begin(), bytes.end());
}

int SliceFrameBuilder::Build(SliceFrame& out, bool allowOversize) const
{
    size_t total = header_.Bytes() + trailing_.size();
    for (const Section& s : sections_)
        total += s.Occupied();
    // The size field does not count its own 4 bytes.
    if (total - 4 > (allowOversize ? 0xFFFFFFFFu : kMaxSizeField))
        return kWriterTooLong;
    out.header = header_;
    out.sections = sections_;
    out.trailing = trailing_;
    out.bytes.assign(header_.Bytes(), 0);
    WriteHeader(header_, uint32_t(total - 4), out.bytes.data());
    out.bytes.reserve(total);
    for (const Section& s : sections_)
        AppendSection(s, out.bytes);
    out.bytes.insert(out.bytes.end(), trailing_.begin(), trailing_.end());
    return kWriterOk;
}

// With 10 bytes left after the header, the filler is (10 - 3) & ~1 = 6 bytes, the section takes 9
// and one trailing byte remains. With exactly 3 left, the section is a head alone.
int MakeFrameOfSize(const FrameHeader& header, uint32_t sizeField, SliceFrame& out)
{
    const size_t whole = size_t(sizeField) + 4;
    if (whole < header.Bytes())
        return kWriterBadArgument;
    size_t rest = whole - header.Bytes();
    SliceFrameBuilder b;
    b.Start(header);
    if (rest >= kSectionHeadBytes) {
        const std::vector<uint8_t>& order = SectionOrder(header.type);
        Section s;
        std::vector<uint8_t> filler((rest - kSectionHeadBytes) & ~size_t(1), 0x5A);
        int r = RawSection(order.empty() ? 1 : order[0], filler.data(), filler.size(), s);
        if (r != kWriterOk)
            return r;
        // Must precede the move below, which empties the body that Occupied measures.
        rest -= s.Occupied();
        b.AddUnordered(std::move(s));
    }
    b.AddTrailing(std::vector<uint8_t>(rest, 0));
    return b.Build(out, true);
}

static int RandomHeader(const RandomFrameOptions& o, std::mt19937& rng, FrameHeader& h)
{
    const int type = o.type >= 0 ? o.type : int(rng() % 3);
    const bool longForm = o.longForm >= 0 ? o.longForm != 0 : rng() % 2 == 0;
    int r;
    if (longForm) {
        // Widths are multiples of 16 from 16 to 4096, heights from 16 to 1024.
        r = LongHeader(type, 16 * (1 + rng() % 256), 16 * (1 + rng() % 64), h);
        h.attribute4 = uint8_t(rng() % 16);
        h.attribute16 = uint16_t(rng());
    } else {
        int wi, hi;
        // Draws both indices again until the mask has a bit set for each, so only choosable table
        // entries reach ShortHeader.
        do {
            wi = int(rng() % 64);
            hi = int(rng() % 64);
        } while (!(kResolutionChoosable >> wi & 1) || !(kResolutionChoosable >> hi & 1));
        r = ShortHeader(type, kResolutions[wi], kResolutions[hi], h);
    }
    h.attributeBit = rng() % 2 == 0;
    return r;
}

int MakeRandomFrame(const RandomFrameOptions& options, uint32_t seed, SliceFrame& out)
{
    std::mt19937 rng(seed);
    FrameHeader h;
    int r = RandomHeader(options, rng, h);
    if (r != kWriterOk)
        return r;
    SliceFrameBuilder b;
    b.Start(h);
    // Walking the type's own order means each Add meets the id it expects. A type without sections
    // skips the loop and yields a header alone.
    for (uint8_t id : SectionOrder(h.type)) {
        const bool empty = rng() % 6 == 0;
        const size_t n = empty ? 0 : 1 + rng() % options.maxSectionBytes;
        if (IsByteArraySection(id)) {
            // Skewed bytes, so that some arrays pack shorter than they store.
            std::vector<uint8_t> data(n);
            const int spread = 1 + int(rng() % 256);
            for (uint8_t& v : data)
                v = uint8_t(rng() % spread);
            r = empty ? b.AddEmpty(id, rng() % 2 == 0) : b.AddByteArray(id, data);
        } else {
            ArithEncoder enc;
            // A decision is 1 with a chance of 1/16 to 15/16, fixed per section, so the coded
            // length varies even for equal n.
            const int bias = 1 + int(rng() % 15);
            for (size_t i = 0; i < 8 * n; ++i)
                enc.EncodeBit(int(rng() % 64), int(rng() % 16) < bias);
            r = empty ? b.AddEmpty(id, rng() % 2 == 0) : b.AddArith(id, enc);
        }
        if (r != kWriterOk)
            return r;
    }
    // A large maxSectionBytes can push the frame past the size limit, and this call then reports
    // kWriterTooLong.
    return b.Build(out);
}

} // namespace zolt5w
