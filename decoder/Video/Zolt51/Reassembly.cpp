#include "Video/Zolt51/Reassembly.h"

#include <cstring>

#include "Common/LeBytes.h"
#include "Video/Zolt32/ZoltLog.h"
#include "Video/Zolt51/FrameHeader.h"
#include "Video/Zolt51/Sections.h"

namespace zolt5 {

namespace {
constexpr int kHead = int(sizeof(ZOLT_RTP_HEADER));

const uint8_t* Bytes(const ZOLT_RTP_HEADER* h) { return reinterpret_cast<const uint8_t*>(h); }
bool Grouped(const uint8_t* h) { return h[0] & kFlagLong; }
}  // namespace

SubBlockHead ReadSubBlockHead(const uint8_t* p)
{
    return SubBlockHead{RdLe32(p), RdLe32(p + 4), RdLe16(p + 8), p[10], (p[11] & kSubBlockPacked) != 0};
}

int CodecMaxNumPackets() { return kMaxPackets; }

int CodecPacketNo(const ZOLT_RTP_HEADER* header)
{
    const uint8_t* h = Bytes(header);
    return h[12] + (Grouped(h) ? kMaxPackets * h[9] : 0);
}

bool CodecPacketIsLast(const ZOLT_RTP_HEADER* header)
{
    const uint8_t* h = Bytes(header);
    return h[12] + 1 == h[11] && (!Grouped(h) || h[9] == h[8]);
}

bool CodecIsCompatible(const ZOLT_RTP_HEADER* header) { return RdLe32(Bytes(header) + 4) <= kMaxFrameSize; }

namespace {

// The first packet and the size word it announces; false when there is nothing to rebuild.
bool FirstPacket(int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths, uint32_t* size)
{
    if (count <= 0 || !packets || !lengths || !packets[0] || lengths[0] < kHead)
        return false;
    *size = RdLe32(Bytes(&packets[0]->header) + 4);
    return FrameSizeValid(*size);
}

// Appends to the frame being rebuilt, never past its size + 4 bytes.
class FrameOut {
public:
    FrameOut(uint8_t* out, int frameBytes, int start) : out_(out), end_(frameBytes), pos_(start) {}

    bool Append(const uint8_t* data, long n)
    {
        if (n < 0 || n > end_ - pos_) {
            ZOLT_LOG_LIMITED(4, "DSTR", "Size err");
            return false;
        }
        std::memcpy(out_ + pos_, data, size_t(n));
        pos_ += int(n);
        return true;
    }
    int Pos() const { return pos_; }
    void Rewind(int pos) { pos_ = pos; }
    bool Full() const { return pos_ == end_; }

private:
    uint8_t* out_;
    int end_;
    int pos_;
};

// The frame of several packets in sub-blocks: sections in the order of the frame type, those that
// did not come as empty heads.
class SectionRebuild {
public:
    SectionRebuild(FrameOut& out, int type) : out_(out), motionRule_(type == kFrameP || type == kFrameR)
    {
        order_ = FrameSequence(type, &orderLength_);
        sec_[kSecHeader].state = kDone;
    }

    // One packet's payload. False when the frame cannot be rebuilt; ended is set by the id 0.
    bool Packet(const uint8_t* p, long left, bool* ended)
    {
        while (left >= kSubBlockHeadBytes && p[10] <= 63) {
            const SubBlockHead h = ReadSubBlockHead(p);
            if (h.id == 0) {
                *ended = true;
                return true;
            }
            if (sec_[h.id].state == kUnseen && !Start(h))
                return false;
            Section& s = sec_[h.id];
            const long body = left - kSubBlockHeadBytes;
            if (uint32_t(h.chunk) <= s.expect) {
                if (h.chunk > body) {
                    ZOLT_LOG_LIMITED(4, "DSTR", "error payload");
                    ++errors_;
                    return true;
                }
                if (!out_.Append(p + kSubBlockHeadBytes, h.chunk))
                    return false;
                s.expect -= uint32_t(h.chunk);
                s.received += uint32_t(h.chunk);
                last_ = h.id;
            }
            p += kSubBlockHeadBytes + h.chunk;
            left -= kSubBlockHeadBytes + h.chunk;
        }
        return true;
    }

    int Errors() const { return errors_; }

private:
    enum State { kUnseen, kAbsent, kDone, kOpen };
    struct Section {
        State state = kUnseen;
        int start = 0;        // offset of its head
        uint32_t sent = 0;    // bytes announced as sent
        uint32_t expect = 0;  // bytes still to come
        uint32_t received = 0;
    };

    // The first piece of a section: the sections before it in the order that did not come are
    // left empty.
    bool Start(const SubBlockHead& h)
    {
        Section& before = sec_[last_];
        if (before.expect > 0 && (before.received & 1)) {
            const uint8_t zero = 0;
            if (!out_.Append(&zero, 1))
                return false;
        }
        int at = next_;
        while (at < orderLength_ && order_[at] != h.id)
            ++at;
        if (at == orderLength_)
            return false;
        for (; next_ < at; ++next_) {
            if (!BeforeQuant(order_[next_]) || !Head(order_[next_], kAbsent, 0, 0, true))
                return false;
        }
        ++next_;
        if (h.length / 2 > kMaxHalfLength)
            return false;
        return BeforeQuant(h.id) && Head(h.id, kOpen, h.sent, h.length, !h.packed);
    }

    // Motion data that is only partly there is dropped whole before the quantisation section.
    bool BeforeQuant(int id)
    {
        if (!motionRule_ || id != kSecQuant)
            return true;
        const Section& mv = sec_[kSecMvLast];
        if (mv.state != kOpen || mv.sent == 0)
            return true;
        bool partial = false;
        for (int i = kSecMvFirst; i <= kSecMvLast; ++i)
            partial |= sec_[i].state == kAbsent || sec_[i].expect > 0;
        if (!partial)
            return true;
        out_.Rewind(mv.start);
        return Head(kSecMvLast, kAbsent, 0, 0, true);
    }

    bool Head(int id, State state, uint32_t sent, uint32_t length, bool raw)
    {
        Section& s = sec_[id];
        s = Section{state, out_.Pos(), sent, sent, 0};
        uint8_t head[kSectionHeadBytes];
        WriteSectionHead(head, raw, length);
        last_ = id;
        return out_.Append(head, kSectionHeadBytes);
    }

    FrameOut& out_;
    const bool motionRule_;
    const uint8_t* order_;
    int orderLength_ = 0;
    int next_ = 1;  // position in the order of the next section to come; the header is there
    int last_ = kSecHeader;
    int errors_ = 0;
    Section sec_[kSectionIds];
};

// The grouped frame: the payloads of every group's packets, one after the other.
bool RebuildGrouped(FrameOut& out, int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths)
{
    // A packet shorter than its codec header belongs to no group: the frame cannot be rebuilt.
    auto whole = [&](int i) { return packets[i] && lengths[i] >= kHead; };
    const uint8_t* first = Bytes(&packets[0]->header);
    int next = 0;
    for (int group = 0; group <= first[8] && next < count && !out.Full(); ++group) {
        if (!whole(next))
            return false;
        const int inGroup = Bytes(&packets[next]->header)[11];
        for (int k = 0; k < inGroup && next < count && !out.Full(); ++k, ++next) {
            if (!whole(next) || !out.Append(packets[next]->Payload(), long(lengths[next]) - kHead))
                return false;
        }
    }
    return out.Full();
}

bool RebuildSections(FrameOut& out, int type, int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths)
{
    if (Bytes(&packets[0]->header)[11] != count)
        return false;
    if (count == 1)
        return out.Append(packets[0]->Payload(), long(lengths[0]) - kHead) && out.Full();
    SectionRebuild rebuild(out, type);
    bool ended = false;
    for (int i = 0; i < count && !ended; ++i) {
        if (packets[i] && lengths[i] > kHead && !rebuild.Packet(packets[i]->Payload(), lengths[i] - kHead, &ended))
            return false;
    }
    return out.Full() && rebuild.Errors() == 0;
}

}  // namespace

int CodecReassembleSize(int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths)
{
    uint32_t size;
    return FirstPacket(count, packets, lengths, &size) ? int(size) + 4 + kZoltFrameSlack : 0;
}

int CodecReassembleFrame(uint8_t* out, int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths)
{
    uint32_t size;
    if (!out || !FirstPacket(count, packets, lengths, &size))
        return 0;
    const int frameBytes = int(size) + 4;
    const uint8_t* first = Bytes(&packets[0]->header);
    const bool grouped = Grouped(first);
    bool ok;
    if (grouped && frameBytes < kLongHeaderBytes) {
        ok = false;  // the long header alone would not fit
    } else if (grouped) {
        WrLe32(out, size);
        out[4] = kLongTypeByte;
        std::memcpy(out + 5, first, 4);       // flags and second word
        std::memcpy(out + 9, first + 13, 2);  // third word
        FrameOut frame(out, frameBytes, kLongHeaderBytes);
        ok = RebuildGrouped(frame, count, packets, lengths);
    } else {
        WrLe32(out, size);
        out[4] = kShortTypeByte;
        std::memcpy(out + 5, first, 2);
        FrameOut frame(out, frameBytes, kShortHeaderBytes);
        ok = RebuildSections(frame, RdLe16(first) >> 14, count, packets, lengths);
    }
    if (!ok) {
        WrLe32(out, 0);
        return 0;
    }
    std::memset(out + frameBytes, 0, kZoltFrameSlack);
    return frameBytes;
}

}  // namespace zolt5
