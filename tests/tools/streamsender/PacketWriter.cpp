#include "PacketWriter.h"

namespace streamsender {

void PutLe16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void PutLe24(Bytes& b, uint32_t v)
{
    PutLe16(b, uint16_t(v));
    b.push_back(uint8_t(v >> 16));
}

void PutLe32(Bytes& b, uint32_t v)
{
    PutLe16(b, uint16_t(v));
    PutLe16(b, uint16_t(v >> 16));
}

Bytes MakePacket(uint16_t seq, uint8_t stream, uint8_t type, uint32_t stamp, const Bytes& payload)
{
    Bytes p;
    p.reserve(8 + payload.size());
    PutLe16(p, seq);
    p.push_back(stream);
    p.push_back(type);
    PutLe32(p, stamp);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

void PutTag(Bytes& b, uint8_t id, const Bytes& value)
{
    size_t n = value.size() > 255 ? 255 : value.size();
    b.push_back(id);
    b.push_back(uint8_t(n));
    b.insert(b.end(), value.begin(), value.begin() + long(n));
}

void PutTag8(Bytes& b, uint8_t id, uint8_t v) { PutTag(b, id, Bytes{v}); }

void PutTag16(Bytes& b, uint8_t id, uint16_t v)
{
    Bytes x;
    PutLe16(x, v);
    PutTag(b, id, x);
}

void PutTag32(Bytes& b, uint8_t id, uint32_t v)
{
    Bytes x;
    PutLe32(x, v);
    PutTag(b, id, x);
}

void PutTagText(Bytes& b, uint8_t id, const std::string& text) { PutTag(b, id, Bytes(text.begin(), text.end())); }

Bytes SettingsPayload(const BufferSettings& s, const Bytes& tagList)
{
    Bytes b;
    PutLe16(b, s.bufferKB);
    PutLe16(b, s.bufferTime);
    PutLe16(b, s.bitrate);
    b.push_back(s.fecType);
    b.push_back(s.fecDistance);
    b.push_back(s.fecPackets);
    b.push_back(s.shuffle);
    if (s.tags) {
        b.push_back(0x12);
        b.push_back(0x34);
        b.push_back(s.listVersion);
        b.insert(b.end(), tagList.begin(), tagList.end());
    }
    return b;
}

Bytes PackVideoFmt(const VideoFmt& f, bool forceLong)
{
    unsigned views = unsigned(f.viewsMinus1);
    unsigned range = f.range < 0 ? 2 : unsigned(f.range);
    unsigned space = unsigned(f.space);
    unsigned eotf = f.eotf < 0 ? 7 : unsigned(f.eotf);
    bool extended = forceLong || views > 1 || space > 15;
    uint32_t v = (uint32_t(f.rate) & 0xFFFFF) | uint32_t((f.bits - 1) & 15) << 20 | uint32_t(f.interlaced) << 24 |
                 (views & 1) << 25 | (unsigned(f.sampling) & 3) << 26 | (unsigned(f.encoding) & 3) << 28 |
                 (range & 3) << 30;
    uint16_t w = uint16_t((space & 15) | (eotf & 15) << 4 | (extended ? 0x100 : 0) | ((views >> 1) & 3) << 9 |
                          ((range >> 2) & 1) << 11 | ((space >> 4) & 3) << 12);
    Bytes b;
    PutLe16(b, uint16_t(f.width - 1));
    PutLe16(b, uint16_t(f.height - 1));
    PutLe32(b, v);
    PutLe16(b, w);
    if (extended)
        PutLe16(b, 0);
    return b;
}

Bytes PackAudioCfg(unsigned rateIndex, unsigned codec, bool lowBand, unsigned channels)
{
    return Bytes{uint8_t((rateIndex & 15) | (codec & 7) << 4 | (lowBand ? 0x80 : 0)), uint8_t((channels - 1) & 63)};
}

Bytes VarInt(uint64_t v)
{
    if (v <= 240)
        return Bytes{uint8_t(v)};
    if (v <= 2287)
        return Bytes{uint8_t((v - 240) / 256 + 241), uint8_t((v - 240) % 256)};
    if (v <= 67823)
        return Bytes{249, uint8_t((v - 2288) / 256), uint8_t((v - 2288) % 256)};
    unsigned n = 3;
    while (n < 8 && (v >> (8 * n)) != 0)
        n++;
    Bytes b{uint8_t(247 + n)};
    for (unsigned i = n; i-- > 0;)
        b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

Bytes AncBody(uint16_t line, uint8_t did, uint8_t sdid, const std::vector<uint16_t>& words, bool eightBit,
              uint8_t flagBits)
{
    bool twoLine = line > 255;
    Bytes b{uint8_t((flagBits & 7) | (eightBit ? 0x40 : 0) | (twoLine ? 0x08 : 0))};
    if (twoLine) {
        b.push_back(255);
        b.push_back(uint8_t(line - 255));
    } else {
        b.push_back(uint8_t(line));
    }
    b.push_back(did);
    b.push_back(sdid);
    b.push_back(uint8_t(words.size()));
    if (eightBit) {
        for (uint16_t w : words)
            b.push_back(uint8_t(w));
        return b;
    }
    size_t start = b.size();
    b.resize(start + (words.size() * 10 + 7) / 8, 0);
    for (size_t i = 0; i < words.size(); i++) {
        size_t bit = i * 10;
        uint32_t v = uint32_t(words[i] & 0x3FF) << (bit % 8);
        for (size_t k = 0; k < 3 && start + bit / 8 + k < b.size(); k++)
            b[start + bit / 8 + k] |= uint8_t(v >> (8 * k));
    }
    return b;
}

Bytes TimeCodeBody(int h, int m, int s, int f, int kind, bool userBits, uint32_t bits, bool dropFlag, bool fieldFlag)
{
    Bytes b{uint8_t((h & 0x1F) | (kind & 1) << 5 | (fieldFlag ? 0x40 : 0) | (kind & 2) << 6),
            uint8_t((m & 0x3F) | (userBits ? 0x80 : 0)), uint8_t((s & 0x3F) | (dropFlag ? 0x80 : 0)),
            uint8_t(f & 0x7F)};
    if (userBits)
        PutLe32(b, bits);
    return b;
}

void PutAncRecord(Bytes& b, uint8_t kind, const Bytes& body)
{
    b.push_back(kind);
    Bytes n = VarInt(body.size());
    b.insert(b.end(), n.begin(), n.end());
    b.insert(b.end(), body.begin(), body.end());
}

void PutPathRecord(Bytes& b, uint8_t kind, const Bytes& value)
{
    b.push_back(kind);
    PutLe16(b, uint16_t(value.size()));
    b.insert(b.end(), value.begin(), value.end());
}

Bytes RlmxWrap(uint8_t form, uint16_t pathSeq, uint8_t flags, uint8_t echo, const Bytes& packet)
{
    Bytes b;
    PutLe16(b, pathSeq);
    b.push_back(flags);
    b.push_back(form);
    b.push_back(echo);
    if (form == 0xF6)
        b.resize(13, 0);
    b.insert(b.end(), packet.begin(), packet.end());
    return b;
}

}  // namespace streamsender
