#include "Dolby/DolbyHdmi.h"

#include <cstdio>

#include "Common/BeBytes.h"
#include "Dolby/DolbyInfo.h"

namespace {

// Reads fields in order; once one does not fit, it and every later one read as absent.
class CBlockCursor {
public:
    CBlockCursor(const uint8_t* p, size_t size, bool print) : p_(p), size_(p ? size : 0), print_(print) {}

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
    // "%12s[..]: " and the value; 0 for an absent field.
    uint32_t U8(const char* label)
    {
        const uint8_t* at;
        if (!Take(1, &at))
            return 0;
        if (print_)
            printf("%12s[ 8H]: %02X\n", label, *at);
        return *at;
    }
    uint32_t U16(const char* label, bool hex)
    {
        const uint8_t* at;
        if (!Take(2, &at))
            return 0;
        const uint16_t v = RdBe16(at);
        if (print_)
            printf(hex ? "%12s[16H]: %04X\n" : "%12s[16D]: %d\n", label, v);
        return v;
    }
    uint32_t U32(const char* label, bool hex)
    {
        const uint8_t* at;
        if (!Take(4, &at))
            return 0;
        const uint32_t v = RdBe32(at);
        if (print_)
            printf(hex ? "%12s[32H]: %08X\n" : "%12s[32D]: %u\n", label, v);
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
        if (!print_)
            return;
        printf("Matrix %s[9x16]: \n", name);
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

void PrintExtensions(CBlockCursor& c, int count)
{
    for (int i = 0; i < count && c.Has(5); ++i) {
        printf("Trim #%d:\n", i + 1);
        const uint32_t length = c.U32("bytes", false);
        const uint32_t level = c.U8("Level");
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
        n = std::min<size_t>(n, length / 2);
        for (size_t k = 0; k < n; ++k)
            c.U16(labels[k], false);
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
    c.U16("HEADER", true);
    c.Matrix("YUV", 13);
    c.U32("OffsetY", true);
    c.U32("OffsetC", true);
    c.U32("OffsetC", true);
    c.Matrix("LMS", 14);
    c.U16("Gamma0", false);
    c.U16("Gamma1", false);
    c.U16("Gamma2", false);
    c.U32("Gamma3", false);
    c.U8("bit depth");
    c.U8("Color space");
    c.U8("Chroma formt");
    c.U8("Full range");
    DolbyInfo_size = int(size);
    DolbyInfo_pq_min = int(c.U16("Master minimum_PQ ", false));
    DolbyInfo_pq_max = int(c.U16("Master maximum_PQ ", false));
    DolbyInfo_pq_avg = int(c.U16("Master Diagonal   ", false));
    const int blocks = int(c.U8("Trims"));
    DolbyInfo_trims = blocks;
    if (print)
        PrintExtensions(c, blocks);
    return blocks;
}
