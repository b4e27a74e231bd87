/*
 * Cuts a slice frame into codec packets and works out what a reassembly of them must give back. A
 * frame travels as one packet, as grouped slices of its bytes (long header), or as sub-blocks of
 * its sections. For sub-blocks, the sections to send are chosen first, a planner spreads their
 * chunks over packets, and bytes are written last, because the size field in the packet headers
 * can depend on the length of the rebuilt frame. Planners fill a plan and leave the output alone.
 * The output is meant to be read after kWriterOk: a late failure can leave some packets in it.
 */
#include "CodecPackets.h"

#include <algorithm>
#include <random>

#include "Common/LeBytes.h"

namespace zolt5w {

// Bit 0 of byte 0 selects grouped numbering: group 2, index 7 gives 255 x 2 + 7 = 517, while the
// same bytes with the bit clear give 7.
int PacketNumber(const CodecPacket& p)
{
    if (p.bytes.size() <= 12)
        return -1;
    return p.bytes[12] + ((p.bytes[0] & 1) ? kPacketsPerGroup * p.bytes[9] : 0);
}

// The sum is done as int, so index 255 gives 256 and cannot wrap round to match a count of 0.
bool IsLastPacket(const CodecPacket& p)
{
    return p.bytes.size() > 12 && p.bytes[12] + 1 == p.bytes[11] && (!(p.bytes[0] & 1) || p.bytes[9] == p.bytes[8]);
}

// PacketNumber goes along as the sort key. By byte 12 alone, packets 0 and 255 of a grouped frame
// would both count as index 0.
PacketList NumberedList(std::vector<CodecPacket> packets)
{
    return PacketList(std::move(packets), PacketNumber);
}

// The head fields describe the whole section whichever chunk is cut: `sent` is the full body size,
// so chunks of one section agree on it. The range from..from + n must lie inside the body; n = 0
// gives a bare head, which is how an empty section travels.
SubBlock SectionChunk(const Section& s, size_t from, size_t n)
{
    SubBlock b;
    b.id = s.id;
    b.flags = s.raw ? 0 : kSubBlockPacked;
    b.sent = uint32_t(s.body.size());
    b.length = s.Length();
    b.chunk.assign(s.body.begin() + long(from), s.body.begin() + long(from + n));
    return b;
}

// The chunk size is narrowed to 16 bits, so a chunk must not pass 65535 bytes; the planners cap
// their chunks for this reason.
void AppendSubBlock(const SubBlock& b, std::vector<uint8_t>& out)
{
    uint8_t head[kSubBlockHeadBytes];
    WrLe32(head, b.sent);
    WrLe32(head + 4, b.length);
    WrLe16(head + 8, uint16_t(b.chunk.size()));
    head[10] = b.id;
    head[11] = b.flags;
    out.insert(out.end(), head, head + kSubBlockHeadBytes);
    out.insert(out.end(), b.chunk.begin(), b.chunk.end());
}

// ---- what the reassembly gives ----

static bool IsMotionSection(uint8_t id)
{
    return id >= 16 && id <= 20;
}

// Walks the frame's sections and the type's order side by side. A place in the order that is
// passed over gets an empty raw head, and places after the last sent section get nothing, since no
// later section arrives to reveal the gap. The header's room is taken first and filled last, when
// the length is known.
std::vector<uint8_t> RebuiltFrame(const SliceFrame& frame, const std::vector<uint8_t>& sent)
{
    FrameHeader h = frame.header;
    h.typeByte = -1;
    std::vector<uint8_t> out(h.Bytes());
    const std::vector<uint8_t>& order = SectionOrder(h.type);
    const bool predicted = h.type == kFrameP || h.type == kFrameR;
    size_t pos = 0;             // next place in the order
    size_t head20 = 0;          // where section 20's head starts, 0 when it has not arrived
    bool motionAbsent = false;  // one of 16..20 did not arrive
    auto empty = [&](uint8_t id) {
        motionAbsent = motionAbsent || IsMotionSection(id);
        AppendHead(0, true, out);
    };
    // Runs when the walk reaches section 1, sent or absent, as by then the fate of 16 to 20 is
    // settled. It cuts `out` back to section 20's head, so whatever was appended after that head
    // goes too; the order must not put another section between 20 and 1.
    auto beforeQuant = [&]() {
        // Section 20 that said it carries bytes goes when the motion block is not whole.
        if (predicted && head20 && motionAbsent) {
            out.resize(head20);
            AppendHead(0, true, out);
        }
    };
    for (const Section& s : frame.sections) {
        if (std::find(sent.begin(), sent.end(), s.id) == sent.end())
            continue;
        // The search starts at the next free place, so a section that is out of order or repeated
        // is not found and the result is empty.
        auto at = std::find(order.begin() + long(pos), order.end(), s.id);
        if (at == order.end())
            return {};
        for (; order.begin() + long(pos) != at; ++pos) {
            if (order[pos] == 1)
                beforeQuant();
            empty(order[pos]);
        }
        ++pos;
        // This must follow the gap loop, which may just have marked a motion section absent.
        if (s.id == 1)
            beforeQuant();
        // An empty section 20 is not noted: cutting it back would only write the same empty head
        // again. The header bytes already in `out` keep a real position from being 0.
        if (s.id == 20 && !s.body.empty())
            head20 = out.size();
        AppendSection(s, out);
    }
    // The size field leaves out the first 4 bytes of the frame.
    WriteHeader(h, uint32_t(out.size() - 4), out.data());
    return out;
}

// ---- which sections travel ----

// The sections sent, in frame order: all but those the options leave out; empty raw sections
// that rebuild the same are left out when asked (or, with rng, at random).
static std::vector<const Section*> SentSections(const SliceFrame& frame, const PacketOptions& o, std::mt19937* rng)
{
    // An empty section among 16 to 19 must still be sent when section 20 has bytes. Left out, it
    // would count as absent and the rebuild would empty section 20.
    const Section* s20 = frame.Find(20);
    const bool keepMotion = (frame.Type() == kFrameP || frame.Type() == kFrameR) && s20 && !s20->body.empty();
    std::vector<bool> send(frame.sections.size(), true);
    bool laterSent = false;
    // Goes from the back because a section may be dropped only if a later one is sent: the arrival
    // of the later one makes the reassembly write the missing head. The last section sent
    // therefore stays even when it is empty. The pointers returned point into `frame`, which must
    // outlive them unchanged.
    for (size_t i = frame.sections.size(); i-- > 0;) {
        const Section& s = frame.sections[i];
        if (std::find(o.omit.begin(), o.omit.end(), s.id) != o.omit.end()) {
            send[i] = false;
            continue;
        }
        const bool same = s.raw && s.IsEmpty() && laterSent && !(keepMotion && s.id >= 16 && s.id <= 19);
        // With rng a coin decides and omitEmptyRaw is not looked at.
        if (same && (rng ? (*rng)() % 2 == 0 : o.omitEmptyRaw))
            send[i] = false;
        else
            laterSent = true;
    }
    std::vector<const Section*> out;
    for (size_t i = 0; i < frame.sections.size(); ++i)
        if (send[i])
            out.push_back(&frame.sections[i]);
    return out;
}

// ---- packets ----

static PacketHeader HeaderOf(const SliceFrame& frame, uint32_t sizeField, uint8_t marker)
{
    PacketHeader h;
    h.flags = frame.header.Flags();
    h.second = frame.header.Second();
    h.third = frame.header.Third();
    h.sizeWord = sizeField;
    h.marker = marker;
    return h;
}

static CodecPacket MakePacket(const PacketHeader& h, const uint8_t* payload, size_t n)
{
    CodecPacket p;
    p.bytes.resize(kPacketHeaderBytes);
    WritePacketHeader(p.bytes.data(), h);
    p.bytes.insert(p.bytes.end(), payload, payload + n);
    return p;
}

// The frame as a reassembly writes it back from one packet or from groups: the form's own type byte.
static std::vector<uint8_t> WholeFrame(const SliceFrame& frame)
{
    std::vector<uint8_t> f = frame.bytes;
    f[4] = frame.header.longForm ? kTypeByteLong : kTypeByteShort;
    return f;
}

// Compares the payload after the short header plus a packet header with the limit: at 1400 bytes a
// frame of up to 1391 fits (1391 - 7 + 16). The frame must have at least its 7 header bytes, or
// the subtraction wraps.
static bool FitsOnePacket(const SliceFrame& frame, const PacketOptions& o)
{
    return frame.bytes.size() - kShortHeaderBytes + kPacketHeaderBytes <= size_t(o.maxPacketBytes);
}

// Leaves plan and sent empty, which tells this form from sub-blocks. When the frame does not fit,
// `out` is untouched.
static int SinglePacket(const SliceFrame& frame, const PacketOptions& o, Packetisation& out)
{
    if (!FitsOnePacket(frame, o))
        return kWriterTooLong;
    PacketHeader h = HeaderOf(frame, frame.SizeField(), o.marker);
    h.count = 1;
    out = Packetisation();
    out.packets.push_back(MakePacket(h, frame.bytes.data() + kShortHeaderBytes,
                                     frame.bytes.size() - kShortHeaderBytes));
    out.expected = WholeFrame(frame);
    return kWriterOk;
}

// Packets of the long form from the sizes of their payloads, in groups of 255.
static int GroupedPackets(const SliceFrame& frame, const std::vector<size_t>& sizes, const PacketOptions& o,
                          Packetisation& out)
{
    const size_t n = sizes.size();
    if (n == 0 || n > size_t(kPacketsPerGroup) * kMaxGroups)
        return kWriterTooManyPackets;
    PacketHeader h = HeaderOf(frame, frame.SizeField(), o.marker);
    // 600 packets give last group 2 and group counts of 255, 255 and 90; packet 599 is then index
    // 89 of group 2.
    h.lastGroup = uint8_t((n - 1) / kPacketsPerGroup);
    out = Packetisation();
    size_t at = kLongHeaderBytes;
    for (size_t i = 0; i < n; ++i) {
        if (sizes[i] + kPacketHeaderBytes > size_t(o.maxPacketBytes))
            return kWriterTooLong;
        h.group = uint8_t(i / kPacketsPerGroup);
        h.index = uint8_t(i % kPacketsPerGroup);
        h.count = uint8_t(std::min(n - size_t(h.group) * kPacketsPerGroup, size_t(kPacketsPerGroup)));
        out.packets.push_back(MakePacket(h, frame.bytes.data() + at, sizes[i]));
        at += sizes[i];
    }
    out.expected = WholeFrame(frame);
    return kWriterOk;
}

// Writes a plan as it stands, with the given size field in each header. It does not judge whether
// the plan rebuilds, so `expected` stays empty for the caller to fill. The plan must not be the
// one inside `out`, which is reset before the plan is read.
static int Emit(const SliceFrame& frame, const PacketPlan& plan, uint32_t sizeField, const PacketOptions& o,
                Packetisation& out)
{
    if (plan.empty() || plan.size() > size_t(zolt3w::kMaxPackets))
        return kWriterTooManyPackets;
    PacketHeader h = HeaderOf(frame, sizeField, o.marker);
    h.count = uint8_t(plan.size());
    out = Packetisation();
    for (size_t i = 0; i < plan.size(); ++i) {
        std::vector<uint8_t> payload;
        for (const SubBlock& b : plan[i].blocks)
            AppendSubBlock(b, payload);
        payload.insert(payload.end(), plan[i].tail.begin(), plan[i].tail.end());
        if (payload.size() + kPacketHeaderBytes > size_t(o.maxPacketBytes))
            return kWriterTooLong;
        h.index = uint8_t(i);
        out.packets.push_back(MakePacket(h, payload.data(), payload.size()));
    }
    out.plan = plan;
    // Ids are collected once each, in order of first appearance, however many chunks a section was
    // cut into.
    for (const PlannedPacket& p : plan)
        for (const SubBlock& b : p.blocks)
            if (std::find(out.sent.begin(), out.sent.end(), b.id) == out.sent.end())
                out.sent.push_back(b.id);
    return kWriterOk;
}

// No promise is made about the rebuild of a hand-made plan: `expected` is left empty even when the
// packets do give the frame back.
int BuildPackets(const SliceFrame& frame, const PacketPlan& plan, const PacketOptions& o, Packetisation& out)
{
    if (frame.header.longForm || frame.bytes.size() < kShortHeaderBytes)
        return kWriterBadArgument;
    return Emit(frame, plan, frame.SizeField(), o, out);
}

// Packets of a plan whose sections are each sent whole, with what the reassembly must give.
static int Finish(const SliceFrame& frame, PacketPlan& plan, const PacketOptions& o, Packetisation& out)
{
    // One packet would take the single-packet path: a second packet keeps the sub-blocks apart.
    if (plan.size() == 1) {
        // The last sub-block moves to the new packet. With one sub-block or none, the second
        // packet stays empty, and it still raises the packet count to 2.
        plan.emplace_back();
        if (plan[0].blocks.size() > 1) {
            plan[1].blocks.push_back(std::move(plan[0].blocks.back()));
            plan[0].blocks.pop_back();
        }
    }
    std::vector<uint8_t> sent;
    for (const PlannedPacket& p : plan)
        for (const SubBlock& b : p.blocks)
            if (std::find(sent.begin(), sent.end(), b.id) == sent.end())
                sent.push_back(b.id);
    std::vector<uint8_t> rebuilt = RebuiltFrame(frame, sent);
    const uint32_t sizeField = o.patchSize && !rebuilt.empty() ? uint32_t(rebuilt.size() - 4) : frame.SizeField();
    int r = Emit(frame, plan, sizeField, o, out);
    // The promise holds only if the rebuilt length agrees with the size field sent. If a 40-byte
    // section is left out without patchSize, the rebuild is 40 bytes short and `expected` stays
    // empty, meaning failure.
    if (r == kWriterOk && !rebuilt.empty() && rebuilt.size() == size_t(sizeField) + 4)
        out.expected = std::move(rebuilt);
    return r;
}

// The body bytes that fit behind one sub-block head, capped by the 16-bit chunk size. The capacity
// must be at least 12, or the subtraction wraps.
static size_t MaxChunk(size_t capacity)
{
    return std::min(capacity - kSubBlockHeadBytes, size_t(0xFFFF));
}

// Each packet filled as far as its capacity (payload bytes) allows.
static PacketPlan GreedyPlan(const std::vector<const Section*>& sections, size_t capacity)
{
    PacketPlan plan(1);
    size_t used = 0;
    for (const Section* s : sections) {
        size_t pos = 0;
        // The body runs once even for an empty section, which still needs its head in the plan.
        do {
            const size_t remaining = s->body.size() - pos;
            // A non-empty section needs room for a head and one byte, so that no bare head is left
            // at a packet's end; an empty one needs just the head.
            if (capacity - used < kSubBlockHeadBytes + (remaining ? 1 : 0)) {
                plan.emplace_back();
                used = 0;
            }
            const size_t n = std::min(remaining, MaxChunk(capacity - used));
            plan.back().blocks.push_back(SectionChunk(*s, pos, n));
            used += kSubBlockHeadBytes + n;
            pos += n;
        } while (pos < s->body.size());
    }
    return plan;
}

// `count` packets that share the section bytes evenly (packet k from byte k x total / count of
// all bodies laid end to end); an empty section goes where its place falls.
static PacketPlan EvenPlan(const std::vector<const Section*>& sections, size_t count)
{
    size_t total = 0;
    for (const Section* s : sections)
        total += s->body.size();
    auto start = [&](size_t k) { return k * total / count; };
    // Finds the last packet that starts at or before byte x. When there are more packets than
    // bytes, starts repeat and the earlier of the equal ones stay empty: 2 bytes in 4 packets
    // start at 0, 0, 1, 1, so packets 1 and 3 carry them. With no bytes at all, the last packet
    // takes the heads.
    auto packetAt = [&](size_t x) {
        size_t k = 0;
        while (k + 1 < count && x >= start(k + 1))
            ++k;
        return k;
    };
    PacketPlan plan(count);
    size_t base = 0;
    for (const Section* s : sections) {
        const size_t end = base + s->body.size();
        size_t pos = base;
        do {
            const size_t k = packetAt(pos);
            // Ends the chunk at the section's end, the next packet's start or 65535 bytes,
            // whichever comes first. Packet capacity is not considered here; Emit refuses a packet
            // that comes out too long.
            const size_t n = std::min(std::min(end, k + 1 < count ? start(k + 1) : end) - pos, size_t(0xFFFF));
            plan[k].blocks.push_back(SectionChunk(*s, pos - base, n));
            pos += n;
        } while (pos < end);
        base = end;
    }
    return plan;
}

int Packetise(const SliceFrame& frame, const PacketOptions& o, Packetisation& out)
{
    // The first test keeps the capacity at 13 or more and the second keeps the header subtractions
    // below from wrapping.
    if (o.maxPacketBytes < kMinPacketBytes || frame.bytes.size() < frame.header.Bytes())
        return kWriterBadArgument;
    const size_t capacity = size_t(o.maxPacketBytes) - kPacketHeaderBytes;
    if (frame.header.longForm) {
        if (!o.omit.empty())
            return kWriterBadArgument;
        const size_t payload = frame.bytes.size() - kLongHeaderBytes;
        // Rounds up and gives the last packet the rest: 3000 bytes at capacity 1384 become 1384,
        // 1384 and 232. An empty payload still makes one packet of size 0.
        std::vector<size_t> sizes(std::max<size_t>(1, (payload + capacity - 1) / capacity), capacity);
        sizes.back() = payload - (sizes.size() - 1) * capacity;
        return GroupedPackets(frame, sizes, o, out);
    }
    std::vector<const Section*> sections = SentSections(frame, o, nullptr);
    // One packet carries the whole frame, so it will not do once a section has been left out,
    // however small the frame is.
    if (sections.size() == frame.sections.size() && FitsOnePacket(frame, o))
        return SinglePacket(frame, o, out);
    PacketPlan plan = GreedyPlan(sections, capacity);
    if (plan.size() > size_t(zolt3w::kMaxPackets))
        return kWriterTooManyPackets;
    return Finish(frame, plan, o, out);
}

int PacketiseInto(const SliceFrame& frame, int count, const PacketOptions& o, Packetisation& out)
{
    if (count < 1 || frame.bytes.size() < frame.header.Bytes())
        return kWriterBadArgument;
    if (frame.header.longForm) {
        if (!o.omit.empty())
            return kWriterBadArgument;
        const size_t payload = frame.bytes.size() - kLongHeaderBytes, n = size_t(count);
        std::vector<size_t> sizes(n);
        // Differences of rounded-down shares add up to the payload exactly: 10 bytes in 3 packets
        // give 3, 3 and 4.
        for (size_t k = 0; k < n; ++k)
            sizes[k] = (k + 1) * payload / n - k * payload / n;
        return GroupedPackets(frame, sizes, o, out);
    }
    if (count > zolt3w::kMaxPackets)
        return kWriterBadArgument;
    std::vector<const Section*> sections = SentSections(frame, o, nullptr);
    if (count == 1)
        return sections.size() == frame.sections.size() ? SinglePacket(frame, o, out) : kWriterBadArgument;
    PacketPlan plan = EvenPlan(sections, size_t(count));
    return Finish(frame, plan, o, out);
}

// Chunks cut at random, packets ended early now and then, a few empty packets and empty chunks,
// and tails that a reader steps over.
static PacketPlan RandomPlan(const std::vector<const Section*>& sections, size_t capacity, std::mt19937& rng)
{
    PacketPlan plan(1);
    size_t used = 0;
    // An empty packet takes the sub-block without a size test, which holds because chunks are cut
    // to fit the capacity behind one head. A packet that already has blocks is closed when full or
    // on a 1 in 16 draw, and 1 in 64 of those closings leaves an empty packet in between.
    auto place = [&](SubBlock b) {
        const size_t need = kSubBlockHeadBytes + b.chunk.size();
        if (!plan.back().blocks.empty() && (used + need > capacity || rng() % 16 == 0)) {
            if (rng() % 64 == 0)
                plan.emplace_back();
            plan.emplace_back();
            used = 0;
        }
        plan.back().blocks.push_back(std::move(b));
        used += need;
    };
    const size_t maxChunk = MaxChunk(capacity);
    for (const Section* s : sections) {
        const size_t size = s->body.size();
        size_t pos = 0;
        do {
            const size_t limit = std::min(size - pos, maxChunk);
            // Half the time takes all that fits, otherwise 1 to `limit` bytes; at least one byte
            // for a non-empty rest, so the loop ends.
            const size_t n = limit == 0 ? 0 : rng() % 2 ? limit : 1 + rng() % limit;
            place(SectionChunk(*s, pos, n));
            pos += n;
        } while (pos < size);
        // `sent` still names the full size, so this extra head comes when the section is already
        // complete.
        if (rng() % 32 == 0)
            place(SectionChunk(*s, size, 0));
    }
    for (PlannedPacket& p : plan) {
        size_t filled = 0;
        for (const SubBlock& b : p.blocks)
            filled += kSubBlockHeadBytes + b.chunk.size();
        // A full packet is passed over, as no room for a tail would make the modulo below divide
        // by zero.
        if (rng() % 8 != 0 || filled >= capacity)
            continue;
        // Fewer bytes than a sub-block head, or a head whose id byte is above 63, end the
        // packet's walk.
        p.tail.resize(1 + rng() % std::min<size_t>(capacity - filled, 20));
        for (uint8_t& v : p.tail)
            v = uint8_t(rng());
        if (p.tail.size() > 10)
            p.tail[10] = uint8_t(64 + rng() % 192);
    }
    return plan;
}

int RandomPacketise(const SliceFrame& frame, uint32_t seed, const PacketOptions& o, Packetisation& out)
{
    if (o.maxPacketBytes < kMinPacketBytes || frame.bytes.size() < frame.header.Bytes())
        return kWriterBadArgument;
    std::mt19937 rng(seed);
    const size_t capacity = size_t(o.maxPacketBytes) - kPacketHeaderBytes;
    if (frame.header.longForm) {
        if (!o.omit.empty())
            return kWriterBadArgument;
        size_t left = frame.bytes.size() - kLongHeaderBytes;
        // Pieces of 16 bytes or more on average keep the largest frame within 256 groups.
        const size_t limit = std::max<size_t>(32, 1 + rng() % capacity);
        std::vector<size_t> sizes;
        do {
            const size_t n = rng() % 32 == 0 ? 0 : std::min(left, 1 + rng() % std::min(limit, capacity));
            sizes.push_back(n);
            left -= n;
        } while (left > 0);
        return GroupedPackets(frame, sizes, o, out);
    }
    if (o.omit.empty() && FitsOnePacket(frame, o) && rng() % 8 == 0)
        return SinglePacket(frame, o, out);
    std::vector<const Section*> sections = SentSections(frame, o, &rng);
    size_t bytes = 0;
    for (const Section* s : sections)
        bytes += kSubBlockHeadBytes + s->body.size();
    // Packet sizes from about 1/100 of the frame up: mostly well under 255 packets.
    const size_t lo = std::min(capacity, std::max<size_t>(kMinPacketBytes, bytes / 100 + 32));
    PacketPlan plan;
    // Early endings can push a plan past the packet limit, so up to 8 plans are tried with fresh
    // limits before falling back on the greedy plan at full capacity. If that is too long as well,
    // the frame is refused.
    for (int attempt = 0; attempt < 8; ++attempt) {
        plan = RandomPlan(sections, lo + rng() % (capacity - lo + 1), rng);
        if (plan.size() <= size_t(zolt3w::kMaxPackets))
            break;
    }
    if (plan.size() > size_t(zolt3w::kMaxPackets))
        plan = GreedyPlan(sections, capacity);
    if (plan.size() > size_t(zolt3w::kMaxPackets))
        return kWriterTooManyPackets;
    return Finish(frame, plan, o, out);
}

} // namespace zolt5w
