// A plain rebuilder of ZOLT5 frames from codec packets, written only to check the packetiser,
// step by step from the format's rules. Every write is held to the announced size + 4.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/LeBytes.h"
#include "Zolt3Shared.h"

namespace zolt5w::ref {

struct Rebuilt {
    int result = 0;            // size + 4, or 0
    std::vector<uint8_t> frame; // what was written (the size field 0 on failure)
};

// Takes one Run per object, since the write position and section counters are not reset. Both
// vectors are held by reference and must outlive it.
class Rebuilder {
public:
    Rebuilder(const std::vector<const uint8_t*>& packets, const std::vector<int>& lengths)
        : packets_(packets), lengths_(lengths)
    {
    }

    Rebuilt Run()
    {
        Rebuilt r;
        const int count = int(packets_.size());
        // The first packet must hold its full 16-byte head, because the frame size, flags and
        // counts are read from it before anything is written.
        if (count <= 0 || lengths_[0] < 16)
            return r;
        const uint8_t* first = packets_[0];
        size_ = RdLe32(first + 4);
        if (size_ < 3 || size_ > 510000)
            return r;
        out_.assign(size_t(size_) + 4, 0);
        // The low bit of the flags word marks the long header, the same bit ReadHeader tests.
        const bool ok = (first[0] & 1) ? Grouped() : Sections();
        // A frame with missing bytes ends short of the announced size and gives 0, but the part
        // that was written is still returned for comparison.
        if (ok && w_ == size_t(size_) + 4 && !error_)
            r.result = int(size_) + 4;
        else
            WrLe32(out_.data(), 0);
        out_.resize(w_);
        r.frame = out_;
        return r;
    }

private:
    bool Write(const uint8_t* p, size_t n)
    {
        // All or nothing: a write that would pass the end stores no bytes and sets error_, so
        // callers may ignore the return value and Run still fails.
        if (w_ + n > out_.size()) {
            error_ = true;
            return false;
        }
        // With w_ at the end of out_ an empty write is allowed, but there is no element there to
        // take the address of.
        if (n)
            memcpy(&out_[w_], p, n);
        w_ += n;
        return true;
    }

    void WriteHead(uint32_t value, bool raw)
    {
        uint8_t h[3];
        WrLe24(h, value | (raw ? 0x800000u : 0u));
        Write(h, 3);
    }

    // The size field and the type byte, then the flags word and, for the long header, the
    // second and third words from the first packet.
    void WriteFrameHeader(bool longForm)
    {
        const uint8_t* first = packets_[0];
        uint8_t h[11];
        WrLe32(h, size_);
        h[4] = longForm ? 0xD8 : 0xD7;
        memcpy(h + 5, first, 4);
        memcpy(h + 9, first + 13, 2);
        Write(h, longForm ? 11 : 7);
    }

    bool Grouped()
    {
        const uint8_t* first = packets_[0];
        WriteFrameHeader(true);
        // The frame is size + 4 bytes and the long header takes 11 of them: a size of 107 leaves
        // 100 bytes of payload.
        long expected = long(size_) - 7;
        size_t next = 0;
        for (int g = 0; g <= first[8]; ++g) {
            if (next >= packets_.size() || packets_[next][11] == 0 || expected <= 0)
                continue;
            // The first packet of each group tells how many packets the group has; next runs on
            // across the groups.
            const int k = packets_[next][11];
            for (int j = 0; j < k && expected > 0 && next < packets_.size(); ++j, ++next) {
                const size_t n = lengths_[next] > 16 ? size_t(lengths_[next] - 16) : 0;
                if (!Write(packets_[next] + 16, n))
                    return false;
                expected -= long(n);
            }
        }
        return expected == 0;
    }

    // Section 20 that announced bytes goes when any of 16..20 is short or absent.
    void MotionRule()
    {
        if ((type_ != kFrameP && type_ != kFrameR) || head20_ < 0 || announced20_ == 0)
            return;
        bool whole = true;
        for (int id = 16; id <= 20; ++id)
            whole = whole && !absent_[id] && expect_[id] == 0;
        if (whole)
            return;
        // Going back to the head of section 20 drops all that was written from there on, so this
        // must run before the head of section 1 is written.
        w_ = size_t(head20_);
        WriteHead(0, true);
        expect_[20] = 0;
        received_[20] = 0;
        announced20_ = 0;
    }

    bool Sections()
    {
        const uint8_t* first = packets_[0];
        WriteFrameHeader(false);
        type_ = RdLe16(first) >> 14;
        std::vector<uint8_t> order = SectionOrder(type_);
        // The leading 0 matches seen[0] and last = 0, so the walk starts at position 1 with
        // nothing to pad.
        order.insert(order.begin(), 0);
        if (first[11] != packets_.size())
            return false;
        if (packets_.size() == 1)
            return Write(first + 16, size_t(lengths_[0] - 16));
        size_t pos = 1;
        int last = 0;
        bool seen[64] = {true};
        for (size_t i = 0; i < packets_.size(); ++i) {
            if (w_ > size_t(size_) + 4)
                return false;
            const uint8_t* p = packets_[i];
            const size_t len = size_t(lengths_[i]);
            size_t at = 16;
            while (at < len) {
                if (len - at < 12 || p[at + 10] > 63)
                    break;
                const int id = p[at + 10];
                if (id == 0)
                    return true;
                const uint32_t sent = RdLe32(p + at), length = RdLe32(p + at + 4);
                const size_t n = RdLe16(p + at + 8);
                if (!seen[id]) {
                    // A section cut short at an odd count gets one zero byte, so 5 bytes received
                    // of 8 become 6. A complete section is left as it is.
                    if (expect_[last] > 0 && received_[last] % 2) {
                        const uint8_t zero = 0;
                        Write(&zero, 1);
                    }
                    // Sections passed over get an empty raw head and count as seen. Their expect_
                    // stays 0, so a late part with data is skipped below.
                    for (; pos < order.size() && order[pos] != id; ++pos) {
                        if (order[pos] == 1)
                            MotionRule();
                        WriteHead(0, true);
                        absent_[order[pos]] = true;
                        seen[order[pos]] = true;
                        last = order[pos];
                    }
                    // An id that is not in the order for this frame type runs the walk to its end.
                    if (pos == order.size())
                        return false;
                    ++pos;
                    if (id == 1)
                        MotionRule();
                    if (id == 20) {
                        // Taken before the head is written, so that MotionRule can replace the
                        // head too.
                        head20_ = long(w_);
                        announced20_ = sent;
                    }
                    // The head counts in units of two bytes: a raw length of 100 is stored as
                    // 0x800032.
                    WriteHead(length / 2, !(p[at + 11] & 4));
                    seen[id] = true;
                    expect_[id] = sent;
                    received_[id] = 0;
                    last = id;
                }
                // A part larger than what its section still lacks, such as a repeat after
                // completion, is stepped over without being written.
                if (expect_[id] >= n) {
                    if (n > len - at - 12) {
                        error_ = true;
                        break;
                    }
                    Write(p + at + 12, n);
                    expect_[id] -= n;
                    received_[id] += n;
                }
                at += 12 + n;
            }
        }
        return true;
    }

    const std::vector<const uint8_t*>& packets_;
    const std::vector<int>& lengths_;
    uint32_t size_ = 0;
    std::vector<uint8_t> out_;
    size_t w_ = 0;
    bool error_ = false;
    int type_ = 0;
    uint64_t expect_[64] = {};
    uint64_t received_[64] = {};
    bool absent_[64] = {};
    long head20_ = -1;
    uint32_t announced20_ = 0;
};

inline Rebuilt Reassemble(const PacketList& collected)
{
    // Named locals keep the vectors alive while the Rebuilder refers to them.
    std::vector<const uint8_t*> ptrs = collected.Pointers();
    std::vector<int> lens = collected.Lengths();
    return Rebuilder(ptrs, lens).Run();
}

} // namespace zolt5w::ref
