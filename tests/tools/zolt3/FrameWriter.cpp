#include "FrameWriter.h"

#include "WriterResult.h"

namespace zolt3w {

const uint32_t kResolutions[64] = {
    16,   24,   32,   48,   60,   64,   80,   88,   96,   104,  120,  128,  144,  160,  176,  192,
    208,  224,  240,  256,  272,  288,  304,  320,  336,  352,  368,  384,  400,  416,  432,  448,
    464,  480,  496,  512,  528,  544,  560,  576,  600,  640,  704,  720,  768,  800,  960,  1024,
    1088, 1152, 1200, 1280, 1440, 1536, 1600, 1920, 1366, 1524, 2048, 2704, 2540, 3840, 4096, 4520,
};

int ResolutionIndex(uint32_t value)
{
    for (int i = 0; i < 64; ++i)
        if (kResolutions[i] == value)
            return i;
    return -1;
}

uint16_t HeaderFlags(int type, int widthIndex, int heightIndex, bool spare, bool extended)
{
    return uint16_t((type & 3) << 14 | (widthIndex & 63) << 8 | (heightIndex & 63) << 2 |
                     (spare ? 2 : 0) | (extended ? 1 : 0));
}

void WriteFrameHeader(uint8_t* out, uint32_t sizeWord, uint16_t flags)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(sizeWord >> (8 * i));
    out[4] = kFrameTypeByte;
    out[5] = uint8_t(flags);
    out[6] = uint8_t(flags >> 8);
}

const std::vector<uint8_t>& SectionOrder(int type)
{
    static const std::vector<uint8_t> i = {1, 4, 5, 58, 7, 8, 9};
    static const std::vector<uint8_t> p = {16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 58, 7, 8, 9};
    static const std::vector<uint8_t> r = {62, 16, 17, 18, 19, 20, 1, 2, 3, 4, 5, 58, 7, 8, 9};
    static const std::vector<uint8_t> s;
    switch (type) {
    case kFrameI:
        return i;
    case kFrameP:
        return p;
    case kFrameR:
        return r;
    default:
        return s;
    }
}

void SliceFrameBuilder::StartIndices(int type, int widthIndex, int heightIndex)
{
    type_ = type & 3;
    widthIndex_ = widthIndex & 63;
    heightIndex_ = heightIndex & 63;
    spare_ = extended_ = false;
    sections_.clear();
}

int SliceFrameBuilder::Start(int type, uint32_t width, uint32_t height)
{
    int wi = ResolutionIndex(width), hi = ResolutionIndex(height);
    if (wi < 0 || hi < 0)
        return kWriterBadDimension;
    StartIndices(type, wi, hi);
    return kWriterOk;
}

int SliceFrameBuilder::NextId() const
{
    const std::vector<uint8_t>& order = SectionOrder(type_);
    return sections_.size() < order.size() ? order[sections_.size()] : -1;
}

int SliceFrameBuilder::Add(Section section)
{
    if (NextId() != section.id)
        return kWriterBadOrder;
    sections_.push_back(std::move(section));
    return kWriterOk;
}

int SliceFrameBuilder::AddStored(uint8_t id, const std::vector<uint8_t>& data)
{
    Section s;
    int r = StoredSection(id, data.data(), data.size(), s);
    return r == kWriterOk ? Add(std::move(s)) : r;
}

int SliceFrameBuilder::AddPacked(uint8_t id, const std::vector<uint8_t>& data)
{
    Section s;
    int r = PackedSection(id, data.data(), data.size(), s);
    return r == kWriterOk ? Add(std::move(s)) : r;
}

int SliceFrameBuilder::AddByteArray(uint8_t id, const std::vector<uint8_t>& data)
{
    Section s;
    int r = ByteArraySection(id, data.data(), data.size(), s);
    return r == kWriterOk ? Add(std::move(s)) : r;
}

int SliceFrameBuilder::AddByteArray(uint8_t id, const std::vector<uint8_t>& data, ByteArrayForm form)
{
    switch (form) {
    case kFormStored:
        return AddStored(id, data);
    case kFormPacked:
        return AddPacked(id, data);
    default:
        return AddByteArray(id, data);
    }
}

int SliceFrameBuilder::AddArith(uint8_t id, ArithEncoder& encoder)
{
    Section s;
    int r = ArithSection(id, encoder, s);
    return r == kWriterOk ? Add(std::move(s)) : r;
}

int SliceFrameBuilder::AddEmpty(uint8_t id, bool packed)
{
    return Add(packed ? EmptyPackedSection(id) : EmptyStoredSection(id));
}

int SliceFrameBuilder::Build(SliceFrame& out) const
{
    size_t total = kFrameHeaderBytes;
    for (const Section& s : sections_)
        total += s.Occupied();
    if (total - 4 > kMaxSizeWord)
        return kWriterTooLong;
    out.flags = HeaderFlags(type_, widthIndex_, heightIndex_, spare_, extended_);
    out.sections = sections_;
    out.bytes.assign(kFrameHeaderBytes, 0);
    WriteFrameHeader(out.bytes.data(), uint32_t(total - 4), out.flags);
    for (const Section& s : sections_)
        AppendSection(s, out.bytes);
    return kWriterOk;
}

} // namespace zolt3w
