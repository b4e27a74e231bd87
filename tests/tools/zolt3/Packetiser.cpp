#include "Packetiser.h"

#include <algorithm>

#include "WriterResult.h"

namespace zolt3w {

static void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

void WritePacketHeader(uint8_t* out, const PacketHeader& h)
{
    std::fill(out, out + kPacketHeaderBytes, uint8_t(0));
    Put16(out, h.flags);
    Put16(out + 2, h.second);
    Put32(out + 4, h.sizeWord);
    out[8] = h.lastGroup;
    out[9] = h.group;
    out[10] = h.marker;
    out[11] = h.count;
    out[12] = h.index;
    Put16(out + 13, h.third);
}

uint64_t SubBlockHead(const SubBlock& b)
{
    return uint64_t(b.id) | uint64_t(b.packed ? 1 : 0) << 10 | uint64_t(b.total) << 16 |
           uint64_t(b.count & 0x7FFF) << 33 | uint64_t(b.data.size() & 0xFFFF) << 48;
}

int PlanPackets(const SliceFrame& frame, int maxPacketBytes, PacketPlan& plan)
{
    if (maxPacketBytes < kMinPacketBytes)
        return kWriterBadArgument;
    const size_t capacity = size_t(maxPacketBytes) - kPacketHeaderBytes;
    plan.assign(1, {});
    size_t used = 0;
    for (const Section& s : frame.sections) {
        size_t pos = 0;
        do {
            size_t remaining = s.body.size() - pos;
            if (capacity - used < kSubBlockHeadBytes + (remaining ? 1 : 0)) {
                plan.emplace_back();
                used = 0;
            }
            size_t length = std::min({remaining, capacity - used - kSubBlockHeadBytes, size_t(0xFFFF)});
            SubBlock b;
            b.id = s.id;
            b.packed = !s.IsStored();
            b.total = uint16_t(s.body.size());
            b.count = uint16_t(s.Count());
            b.data.assign(s.body.begin() + long(pos), s.body.begin() + long(pos + length));
            plan.back().push_back(std::move(b));
            used += kSubBlockHeadBytes + length;
            pos += length;
        } while (pos < s.body.size());
    }
    return plan.size() > size_t(kMaxPackets) ? kWriterTooManyPackets : kWriterOk;
}

int BuildPackets(const SliceFrame& frame, const PacketPlan& plan, uint8_t marker,
                 std::vector<CodecPacket>& out)
{
    if (plan.empty() || plan.size() > size_t(kMaxPackets))
        return kWriterTooManyPackets;
    out.clear();
    PacketHeader h;
    h.flags = frame.flags;
    h.sizeWord = frame.SizeWord();
    h.marker = marker;
    h.count = uint8_t(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        CodecPacket p;
        p.bytes.resize(kPacketHeaderBytes);
        h.index = uint8_t(i);
        WritePacketHeader(p.bytes.data(), h);
        for (const SubBlock& b : plan[i]) {
            uint64_t head = SubBlockHead(b);
            for (size_t k = 0; k < kSubBlockHeadBytes; ++k)
                p.bytes.push_back(uint8_t(head >> (8 * k)));
            p.bytes.insert(p.bytes.end(), b.data.begin(), b.data.end());
        }
        out.push_back(std::move(p));
    }
    return kWriterOk;
}

static bool FitsOnePacket(const SliceFrame& frame, int maxPacketBytes)
{
    return frame.bytes.size() - kFrameHeaderBytes + kPacketHeaderBytes <= size_t(maxPacketBytes);
}

static int SinglePacket(const SliceFrame& frame, uint8_t marker, std::vector<CodecPacket>& out)
{
    CodecPacket p;
    p.bytes.resize(kPacketHeaderBytes);
    PacketHeader h;
    h.flags = frame.flags;
    h.sizeWord = frame.SizeWord();
    h.marker = marker;
    h.count = 1;
    WritePacketHeader(p.bytes.data(), h);
    p.bytes.insert(p.bytes.end(), frame.bytes.begin() + kFrameHeaderBytes, frame.bytes.end());
    out.assign(1, std::move(p));
    return kWriterOk;
}

int Packetise(const SliceFrame& frame, const PacketOptions& options, std::vector<CodecPacket>& out)
{
    if (frame.bytes.size() < kFrameHeaderBytes)
        return kWriterBadArgument;
    if (FitsOnePacket(frame, options.maxPacketBytes))
        return SinglePacket(frame, options.marker, out);
    PacketPlan plan;
    int r = PlanPackets(frame, options.maxPacketBytes, plan);
    return r == kWriterOk ? BuildPackets(frame, plan, options.marker, out) : r;
}

int PacketiseInto(const SliceFrame& frame, int count, const PacketOptions& options,
                  std::vector<CodecPacket>& out)
{
    if (count < 1 || count > kMaxPackets || frame.bytes.size() < kFrameHeaderBytes)
        return kWriterBadArgument;
    const int single = int(frame.bytes.size() - kFrameHeaderBytes + kPacketHeaderBytes);
    if (count == 1)
        return SinglePacket(frame, options.marker, out);
    // The packet count falls as the packet size grows: find the smallest size that gives at
    // most `count` packets and keep it when it gives exactly that many.
    auto packets = [&](int size) {
        PacketPlan plan;
        return PlanPackets(frame, size, plan) == kWriterTooManyPackets ? kMaxPackets + 1 : int(plan.size());
    };
    int lo = kMinPacketBytes, hi = single - 1;
    if (hi < lo || packets(hi) > count)
        return kWriterTooManyPackets;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (packets(mid) <= count)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (packets(lo) != count)
        return kWriterTooManyPackets;
    PacketPlan plan;
    PlanPackets(frame, lo, plan);
    return BuildPackets(frame, plan, options.marker, out);
}

void PacketList::Drop(size_t position)
{
    if (position < packets_.size())
        packets_.erase(packets_.begin() + long(position));
}

int IndexNumber(const CodecPacket& p)
{
    return p.Index();
}

void PacketList::DropIndex(int number)
{
    std::erase_if(packets_, [&](const CodecPacket& p) {
        return p.bytes.size() > 12 && number_(p) == number;
    });
}

void PacketList::Duplicate(size_t position)
{
    if (position < packets_.size()) {
        CodecPacket copy = packets_[position];
        packets_.insert(packets_.begin() + long(position) + 1, std::move(copy));
    }
}

void PacketList::Move(size_t from, size_t to)
{
    if (from >= packets_.size() || to >= packets_.size())
        return;
    CodecPacket p = std::move(packets_[from]);
    packets_.erase(packets_.begin() + long(from));
    packets_.insert(packets_.begin() + long(to), std::move(p));
}

void PacketList::Reorder(const std::vector<size_t>& order)
{
    std::vector<CodecPacket> next;
    for (size_t i : order)
        if (i < packets_.size())
            next.push_back(packets_[i]);
    packets_ = std::move(next);
}

void PacketList::Truncate(size_t position, size_t length)
{
    if (position < packets_.size() && length < packets_[position].bytes.size())
        packets_[position].bytes.resize(length);
}

PacketList PacketList::InIndexOrder(bool dedupe) const
{
    std::vector<CodecPacket> sorted;
    for (const CodecPacket& p : packets_) {
        if (p.bytes.size() <= 12)
            continue;
        auto same = std::find_if(sorted.begin(), sorted.end(),
                                 [&](const CodecPacket& q) { return number_(q) == number_(p); });
        if (dedupe && same != sorted.end())
            *same = p;
        else
            sorted.push_back(p);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const CodecPacket& a, const CodecPacket& b) { return number_(a) < number_(b); });
    return PacketList(std::move(sorted), number_);
}

std::vector<const uint8_t*> PacketList::Pointers() const
{
    std::vector<const uint8_t*> ptrs;
    for (const CodecPacket& p : packets_)
        ptrs.push_back(p.bytes.data());
    return ptrs;
}

std::vector<int> PacketList::Lengths() const
{
    std::vector<int> lengths;
    for (const CodecPacket& p : packets_)
        lengths.push_back(int(p.bytes.size()));
    return lengths;
}

} // namespace zolt3w
