/*
 * Decodes a display-management block into the status values and, on request, dumps it as text. One
 * forward-only cursor goes through the block, so the order of the reads is the block's layout. The
 * cursor remembers the first failed read, which lets the walk run to its end without checking each
 * field. The extension blocks behind the fixed part are walked only when printing.
 */
#include "Dolby/DolbyHdmi.h"

#include <algorithm>
#include <cstdio>

#include "Common/BeBytes.h"
#include "Dolby/DolbyInfo.h"
#include "Dolby/DolbyNumbers.h"

namespace {

// Reads fields in order; once one does not fit, it and every later one read as absent.
class CBlockCursor {
public:
    CBlockCursor(const uint8_t* p, size_t size, bool print) : p_(p), size_(p ? size : 0), print_(print) {}

    // pos_ never passes size_, so the subtraction cannot wrap, while pos_ + n could for a huge n.
    bool Has(size_t n) const { return ok_ && size_ - pos_ >= n; }
    size_t Left() const { return ok_ ? size_ - pos_ : 0; }
    bool Take(size_t n, const uint8_t** at)
    {
        if (!Has(n)) {
            ok_ = false;
            return false;
        }
        *at = p_ + pos_;
        pos_ += n;
        return true;
    }
    // A big-endian field of 1, 2 or 4 bytes, printed as "%12s[bits H|D]: " and the value; 0 when
    // it is absent.
    uint32_t Field(const char* label, size_t bytes, bool hex)
    {
        const uint8_t* at;
        if (!Take(bytes, &at))
            return 0;
        const uint32_t v = bytes == 1 ? *at : bytes == 2 ? RdBe16(at) : RdBe32(at);
        if (print_) {
            printf("%12s[%2zu%c]: ", label, bytes * 8, hex ? 'H' : 'D');
            if (hex)
                printf("%0*X\n", int(bytes * 2), v);
            else
                printf("%u\n", v);
        }
        return v;
    }
    // Nine signed coefficients with frac fraction bits; the block's own rule wants 19 bytes left.
    void Matrix(const char* name, int frac)
    {
        const uint8_t* at;
        if (!Has(19) || !Take(18, &at)) {
            ok_ = false;
            return;
        }
        // The 18 bytes are already taken, so the fields behind them are found at the same place
        // with and without printing.
        if (!print_)
            return;
        printf("Matrix %s[9x16]: \n", name);
        // With frac 13 the raw value 0x2000 prints as 1.000000, with frac 14 as 0.500000.
        for (int i = 0; i < 9; ++i)
            printf(" %10.6f%s", int16_t(RdBe16(at + 2 * i)) / double(1 << frac), i % 3 == 2 ? "\n" : "");
    }

private:
    const uint8_t* p_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
    bool print_;
};

// Each block is a 4-byte length, a level byte and length bytes of payload; the walk stops early at
// a block that does not fit.
void PrintExtensions(CBlockCursor& c, int count)
{
    for (int i = 0; i < count && c.Has(5); ++i) {
        printf("Trim #%d:\n", i + 1);
        const uint32_t length = c.Field("bytes", 4, false);
        const uint32_t level = c.Field("Level", 1, true);
        if (!c.Has(length))
            break;
        static const char* const kLevel1[] = {"PQ.MIN", "PQ.MAX", "PQ.AVG"};
        static const char* const kLevel2[] = {"max", "slope", "offset", "power12", "chroma_wght", "saturation",
                                              "ms_weight"};
        static const char* const kLevel4[] = {"anchor_PQ", "anchor_power"};
        static const char* const kLevel5[] = {"lev5-0", "lev5-0", "lev5-0", "lev5-0"};
        const char* const* labels = nullptr;
        size_t n = 0;
        switch (level) {
        case 1: labels = kLevel1, n = 3; break;
        case 2: labels = kLevel2, n = 7; break;
        case 4: labels = kLevel4, n = 2; break;
        case 5: labels = kLevel5, n = 4; break;
        default: break;
        }
        // A short payload prints fewer fields: level 2 with 11 bytes gives min(7, 5) = 5, and the
        // Take below skips the odd byte. An unlisted level has n = 0 and is skipped whole. 2 * n
        // never exceeds length, so the subtraction cannot wrap.
        n = std::min<size_t>(n, length / 2);
        for (size_t k = 0; k < n; ++k)
            c.Field(labels[k], 2, false);
        const uint8_t* rest;
        c.Take(length - 2 * n, &rest);
    }
    printf("-------------\n");
}

}  // namespace

int Dolby_ExtractInfoHDMI(const uint8_t* block, size_t size, bool print)
{
    CBlockCursor c(block, size, print);
    if (print)
        printf("DOLBY HDMI METADATA size: %d\n", int(size));
    c.Field("HEADER", 2, true);
    c.Matrix("YUV", 13);
    c.Field("OffsetY", 4, true);
    c.Field("OffsetC", 4, true);
    c.Field("OffsetC", 4, true);
    c.Matrix("LMS", 14);
    c.Field("Gamma0", 2, false);
    c.Field("Gamma1", 2, false);
    c.Field("Gamma2", 2, false);
    c.Field("Gamma3", 4, false);
    c.Field("bit depth", 1, true);
    c.Field("Color space", 1, true);
    c.Field("Chroma formt", 1, true);
    c.Field("Full range", 1, true);
    DolbyInfo_size = dolby::SizeInt(size);
    // The fields ahead of the PQ values fill 64 bytes and the extension count is byte 70, so a
    // block needs 71 bytes to reach it. Absent fields read as 0 and overwrite the earlier status.
    DolbyInfo_pq_min = int(c.Field("Master minimum_PQ ", 2, false));
    DolbyInfo_pq_max = int(c.Field("Master maximum_PQ ", 2, false));
    DolbyInfo_pq_avg = int(c.Field("Master Diagonal   ", 2, false));
    const int blocks = int(c.Field("Trims", 1, true));
    DolbyInfo_trims = blocks;
    if (print)
        PrintExtensions(c, blocks);
    return blocks;
}
