/*
 * Rebuilds a slice frame from packets whose payloads hold pieces of sections. CodecReassembleSize
 * gives the room the output needs; CodecReassembleFrame writes the frame header from the first
 * packet, reads the type back from it and feeds the sub-blocks to a Rebuilder. That class follows
 * the section order of the type, writes the section heads and puts empty sections in the gaps. The
 * result counts only when its length matches the announced size exactly; otherwise the size word
 * is zeroed.
 */
#include "Video/Zolt32/Reassembly.h"

#include <cstring>

#include "Video/Zolt32/FrameHeader.h"
#include "Video/Zolt32/Sections.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

// Needs 8 readable bytes, at any alignment, and the shifts expect a little-endian host. Bits 8, 9,
// 11 to 15 and 32 are ignored.
SubBlockHead ReadSubBlockHead(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    SubBlockHead h;
    h.id = int(w & 0xFF);
    h.packed = (w >> 10) & 1;
    h.total = int((w >> 16) & 0xFFFF);
    h.count15 = int((w >> 33) & 0x7FFF);
    h.length = int(w >> 48);
    return h;
}

int CodecMaxNumPackets() { return kMaxPackets; }
int CodecPacketNo(const ZOLT_RTP_HEADER* header) { return header->index; }
bool CodecPacketIsLast(const ZOLT_RTP_HEADER* header) { return header->index + 1 == header->count; }
bool CodecIsCompatible(const ZOLT_RTP_HEADER* header) { return header->size <= kMaxFrameSize; }

int CodecReassembleSize(int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths)
{
    if (count <= 0 || !packets || !lengths || !packets[0] || lengths[0] < int(sizeof(ZOLT_RTP_HEADER)))
        return 0;
    uint32_t size = packets[0]->header.size;
    // A size outside the frame limits could not even hold the rebuilt header.
    if (!FrameSizeValid(size))
        return 0;
    // 4 bytes for the size word, plus the slack that CodecReassembleFrame zeroes behind the frame,
    // so the output buffer must hold all of it.
    return int(size) + 4 + kZoltFrameSlack;
}

namespace {

constexpr uint16_t kEmptyStoredHead = 0x8000;

// Rebuilds one slice frame; every write is checked against the frame's end first.
class Rebuilder {
public:
    // Writing begins behind the frame header, which the caller fills in first. The header section
    // is marked as started at 0, so Start never searches for it.
    Rebuilder(uint8_t* out, int frameBytes, int type) : out_(out), end_(frameBytes), motionRule_(type == kFrameP || type == kFrameR)
    {
        seq_ = FrameSequence(type, &seqLen_);
        for (Section& s : sec_)
            s = Section{-1, 0, 0, 0};
        sec_[kSecHeader] = Section{0, 0, 0, 0};
    }

    bool Append(const uint8_t* data, int n)
    {
        if (n > end_ - pos_) {
            LogPrint(2, LogTimer(), "DSTR", "Size err");
            return false;
        }
        std::memcpy(out_ + pos_, data, size_t(n));
        pos_ += n;
        return true;
    }
    bool AppendHead(int head)
    {
        uint8_t b[2] = {uint8_t(head), uint8_t(head >> 8)};
        return Append(b, 2);
    }

    // False when the frame cannot be rebuilt.
    bool SubBlock(const SubBlockHead& h, const uint8_t* data, int dataBytes)
    {
        if (!Start(h))
            return false;
        Section& s = sec_[h.id];
        if (s.outstanding < h.length)
            return true;  // more than the section still expects: not ours to place
        s.outstanding -= h.length;
        s.written += h.length;
        if (dataBytes < h.length) {
            LogPrint(2, LogTimer(), "DSTR", "error payload");
            return false;
        }
        cur_ = h.id;
        return Append(data, h.length);
    }

    int Written() const { return pos_; }

private:
    struct Section {
        int start;        // offset of its head in the output, -1 before it started
        int total;
        int outstanding;  // -1 once closed
        int written;
    };

    // Walks the frame type's section order up to section h.id, standing in empty sections for
    // those that did not come.
    bool Start(const SubBlockHead& h)
    {
        while (sec_[h.id].start < 0) {
            Section& c = sec_[cur_];
            // A section left short with an odd number of bytes gets one zero before the next head:
            // 7 bytes of 10 become 8.
            if (c.outstanding > 0 && (c.written & 1)) {
                const uint8_t zero = 0;
                if (!Append(&zero, 1))
                    return false;
                ++c.written;
            }
            // Reached when h.id has no place in this frame type's order.
            if (seqPos_ >= seqLen_)
                return false;
            int e = seq_[seqPos_];
            bool insertedQuant = false;
            if (e != h.id) {
                ++seqPos_;
                if (!StartEmpty(e))
                    return false;
                insertedQuant = e == kSecQuant;
            }
            if (motionRule_ && e == kSecQuant && MotionIncomplete()) {
                // Motion data that is only partly there is dropped whole.
                Section& mv = sec_[kSecMvStruct];
                // Rewinds to just behind this section's head and so discards all that was written
                // after it. MotionIncomplete is true only when the section has a non-zero total,
                // so mv.start is a real offset.
                pos_ = mv.start + kSectionHeadBytes;
                WrLe16(out_ + mv.start, kEmptyStoredHead);
                mv = Section{mv.start, 0, -1, 0};
                cur_ = kSecMvStruct;
                // The empty quantisation head written above was discarded by the rewind, so it is
                // written again.
                if (insertedQuant && !StartEmpty(kSecQuant))
                    return false;
                // The wanted section has not been started yet. The next pass does that, and the
                // total of 0 set above keeps this rule from firing again.
                if (e == h.id)
                    continue;
            }
            if (e == h.id) {
                ++seqPos_;
                int start = pos_;
                if (!AppendHead(h.count15 | (h.packed ? 0 : 0x8000)))
                    return false;
                // The first sub-block to arrive fixes the section's total; the totals in later
                // ones are not read.
                sec_[h.id] = Section{start, h.total, h.total, 0};
                cur_ = h.id;
            }
        }
        return true;
    }

    bool StartEmpty(int id)
    {
        int start = pos_;
        if (!AppendHead(kEmptyStoredHead))
            return false;
        // An outstanding count of -1 is below every length, even 0, so SubBlock passes over late
        // data for this section.
        sec_[id] = Section{start, 0, -1, 0};
        cur_ = id;
        return true;
    }

    bool MotionIncomplete() const
    {
        if (sec_[kSecMvStruct].total == 0)
            return false;
        // A section closed at -1 counts as missing, while one that never started holds 0 and does
        // not.
        for (int id = kSecMvSign; id <= kSecMvStruct; ++id) {
            if (sec_[id].outstanding != 0)
                return true;
        }
        return false;
    }

    uint8_t* out_;
    int end_;
    int pos_ = kFrameHeaderBytes;
    bool motionRule_;
    const uint8_t* seq_;
    int seqLen_ = 0;
    int seqPos_ = 1;
    int cur_ = kSecHeader;
    Section sec_[kSectionIds];
};

int Fail(uint8_t* out)
{
    WrLe32(out, 0);
    return 0;
}

}  // namespace

int CodecReassembleFrame(uint8_t* out, int count, const ZOLT_RTP_PACKET* const* packets, const int* lengths)
{
    if (!out)
        return 0;
    constexpr int kHead = int(sizeof(ZOLT_RTP_HEADER));
    if (count < 1 || !packets || !lengths || !packets[0] || lengths[0] < kHead)
        return Fail(out);
    const ZOLT_RTP_HEADER& first = packets[0]->header;
    uint32_t size = first.size;
    if (!FrameSizeValid(size))
        return Fail(out);
    int frameBytes = int(size) + 4;

    // The header must be written before CodecReadHeader can tell the type, which picks the section
    // order; when it cannot be read, the order of kFrameS is used.
    WrLe32(out, size);
    out[4] = kFrameTypeByte;
    WrLe16(out + 5, first.flags);
    int type = kFrameS;
    if (!CodecReadHeader(out, &type, nullptr, nullptr, nullptr))
        type = kFrameS;
    if (first.count != count)
        return Fail(out);

    Rebuilder rb(out, frameBytes, type);
    bool ended = false;  // a zero identifier ends the whole run
    for (int i = 0; i < count && !ended; ++i) {
        // A lost or empty packet is skipped, and sections missing because of it become gaps for
        // Start to fill.
        if (!packets[i] || lengths[i] <= kHead)
            continue;
        const uint8_t* p = packets[i]->Payload();
        int left = lengths[i] - kHead;
        // A lone packet carries the bytes behind the frame header as they are, without sub-block
        // heads.
        if (count == 1) {
            if (!rb.Append(p, left))
                return Fail(out);
            break;
        }
        while (left > 0) {
            if (p[0] == 0) {
                ended = true;
                break;
            }
            // Gives up the rest of this packet only; the following packets are still read.
            if (left < kSubBlockHeadBytes || p[0] > 63)
                break;
            SubBlockHead h = ReadSubBlockHead(p);
            int dataBytes = left - kSubBlockHeadBytes;
            if (!rb.SubBlock(h, p + kSubBlockHeadBytes, dataBytes))
                return Fail(out);
            // A length beyond the data gets here only when SubBlock passed over the piece;
            // otherwise the frame has already failed.
            if (h.length >= dataBytes)
                break;
            p += kSubBlockHeadBytes + h.length;
            left -= kSubBlockHeadBytes + h.length;
        }
    }
    if (rb.Written() != frameBytes)
        return Fail(out);
    std::memset(out + frameBytes, 0, kZoltFrameSlack);
    return frameBytes;
}

}  // namespace zolt3
