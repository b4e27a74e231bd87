/*
 * Builds sections from byte arrays or a finished coder run and appends them to a frame. RawSection
 * and PackedSection work on a local Section and move it out only on success, so a refused array
 * leaves the caller's section as it was. Both pad through EvenArray first, which makes the head
 * value exactly half the content's size.
 */
#include "SectionWriter.h"

#include "Common/LeBytes.h"
#include "Zolt3Shared.h"

namespace zolt5w {

void AppendHead(uint32_t value, bool raw, std::vector<uint8_t>& out)
{
    uint8_t head[kSectionHeadBytes];
    // The mask keeps the value out of bit 23, which belongs to the flag: value 2 with raw gives
    // 0x800002, stored as 02 00 80.
    WrLe24(head, (value & kMaxHeadValue) | (raw ? 0x800000u : 0u));
    out.insert(out.end(), head, head + kSectionHeadBytes);
}

Section EmptySection(uint8_t id, bool raw)
{
    Section s;
    s.id = id;
    s.raw = raw;
    return s;
}

// The array as the head describes it: padded to an even length.
static bool EvenArray(const uint8_t* data, size_t n, std::vector<uint8_t>& out)
{
    // The limit is even, so an odd n that passes still fits after its padding byte.
    if (n > 2 * size_t(kMaxHeadValue))
        return false;
    out.assign(data, data + n);
    if (n % 2)
        out.push_back(0);
    return true;
}

int RawSection(uint8_t id, const uint8_t* data, size_t n, Section& out)
{
    Section s = EmptySection(id, true);
    if (!EvenArray(data, n, s.content))
        return kWriterTooLong;
    s.value = uint32_t(s.content.size() / 2);
    s.body = s.content;
    out = std::move(s);
    return kWriterOk;
}

int PackedSection(uint8_t id, const uint8_t* data, size_t n, Section& out)
{
    Section s = EmptySection(id, false);
    if (!EvenArray(data, n, s.content))
        return kWriterTooLong;
    if (!s.content.empty()) {
        ArithEncoder enc;
        enc.Start(false);
        // Codes the padded content, not the caller's n bytes, because a reader unpacks 2 x value
        // bytes.
        enc.EncodeByteArray(s.content.data(), s.content.size());
        if (enc.ReadCount() > kPackedReadLimit)
            return kWriterTooLong;
        s.value = uint32_t(s.content.size() / 2);
        s.body = enc.Finish();
        if (s.body.size() < 4)
            s.body.resize(4, 0);
    }
    out = std::move(s);
    return kWriterOk;
}

int ByteArraySection(uint8_t id, const uint8_t* data, size_t n, Section& out)
{
    Section raw, packed;
    int r = RawSection(id, data, n, raw);
    if (r != kWriterOk)
        return r;
    if (PackedSection(id, data, n, packed) == kWriterOk && packed.Occupied() < raw.Occupied())
        out = std::move(packed);
    else
        out = std::move(raw);
    return kWriterOk;
}

int ArithSection(uint8_t id, ArithEncoder& encoder, Section& out)
{
    std::vector<uint8_t> bytes = encoder.Finish();
    return RawSection(id, bytes.data(), bytes.size(), out);
}

void AppendSection(const Section& s, std::vector<uint8_t>& out)
{
    AppendHead(s.value, s.raw, out);
    out.insert(out.end(), s.body.begin(), s.body.end());
}

} // namespace zolt5w
