/*
 * Decodes the content-mapping record and reports on it. The field accessors read straight from the
 * caller's buffer, with Off moving the later fields for version 3, and do not check the size:
 * callers test HasFields() first and read trims only below TrimCount(). The public functions count
 * trims while refreshing the level-1 status, print the record, or look up target displays in a
 * table that the block builder uses too.
 */
#include "Dolby/DolbyCmu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Common/LeBytes.h"
#include "Common/LogLimiter.h"
#include "Dolby/DolbyInfo.h"
#include "Dolby/DolbyNumbers.h"

namespace {

struct TargetDisplay {
    int id, nits, pq;
};
constexpr TargetDisplay kTargets[] = {
    {1, 100, 2081},   {27, 600, 2852},  {28, 600, 2852},  {37, 2000, 3389},
    {38, 2000, 3389}, {48, 1000, 3079}, {49, 1000, 3079},
};
constexpr TargetDisplay kUnknownTarget = {0, 1000, 3079};

// The result refers to a constant of this file, also for an unknown id, so callers need no check.
const TargetDisplay& FindTarget(int id)
{
    for (const TargetDisplay& t : kTargets)
        if (t.id == id)
            return t;
    // A stream can name the same unknown target in every frame.
    static CLogLimiter limiter;
    if (limiter.Allow(nullptr))
        printf("ERROR: Uknown target ID %d\n", id);
    return kUnknownTarget;
}

// The values come from stream bytes, so one outside 0..3 must not reach the array.
const char* Choice(int v, const char* const (&texts)[4]) { return v >= 0 && v < 4 ? texts[v] : "?"; }

constexpr const char* kSpaceTexts[4] = {"0 - RGB", "1 - YCbCr using 709 equation", "2 - YCbCr using 2020 equation",
                                        "3 - XYZ"};
constexpr const char* kEncodingTexts[4] = {"0-PQ (ST.2084)", "1-Rec. 709", "2-Rec. 2020",
                                           "3-DCI (digital cinema gamma 2.6)"};
constexpr const char* kRangeTexts[4] = {
    "0-Full / Data / Computer Range inserted to SDI as in RP 2077 with values clamped",
    "1-SDI Full data scaled to valid code value range as described in ST.2084 or similar",
    "2-Legal / Narrow / Head / SMPTE Range",
    "3-SMPTE+ - Legal range at the bottom, SDI range at the top",
};

}  // namespace

int CCmuRecord::U16(size_t offset) const { return RdLe16(p_ + Off(offset)); }

// The bits are assembled in byte order and then copied, because the field may be unaligned and a
// pointer cast would be undefined. F32(96) reads at 94 in a version-3 record.
float CCmuRecord::F32(size_t offset) const
{
    const uint32_t bits = RdLe32(p_ + Off(offset));
    float v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

uint32_t CCmuRecord::Magic() const { return RdLe32(p_); }
uint32_t CCmuRecord::Checksum() const { return RdLe32(p_ + 4); }
// Both forms start at byte 8; the two bytes less in version 3 are why Off lowers what follows by
// two.
uint32_t CCmuRecord::SizeField() const { return Version() == 3 ? RdLe16(p_ + 8) : RdLe32(p_ + 8); }
uint32_t CCmuRecord::FrameNumber() const { return RdLe32(p_ + Off(80)); }

// Reads the slot's first two bytes unchecked; TrimCount makes sure a whole slot is there before it
// asks.
bool CCmuRecord::FirstSlotEmpty() const { return RdLe16(p_ + TrimOffset(0)) == 0; }

int CCmuRecord::TrimCount() const
{
    if (!HasFields())
        return 0;
    // Say 228 bytes arrived with a size field of 190 and a base of 108: the extent is 190, two
    // whole slots fit and the 2 bytes left over are ignored. With target 0 in the first slot the
    // count is 1.
    const size_t extent = std::min<size_t>(SizeField(), size_);
    if (extent < TrimBase() + kCmuTrimBytes)
        return 0;
    const int slots = int((extent - TrimBase()) / kCmuTrimBytes);
    return FirstSlotEmpty() ? slots - 1 : slots;
}

CmuTrim CCmuRecord::Trim(int i) const
{
    // Skips the empty slot by the same test with which TrimCount leaves it out, so the two must
    // agree; i itself is not checked. Bytes 4 to 15 of a slot are not read.
    const uint8_t* t = p_ + TrimOffset(FirstSlotEmpty() ? i + 1 : i);
    auto f32 = [t](int at) {
        const uint32_t bits = RdLe32(t + at);
        float v;
        memcpy(&v, &bits, sizeof v);
        return v;
    };
    return CmuTrim{RdLe16(t), t[2], t[3], f32(16), f32(20), f32(24), f32(28), f32(32), f32(36)};
}

int Dolby_GetNumTrims(const uint8_t* record, size_t size)
{
    CCmuRecord cmu(record, size);
    if (!cmu.HasFields())
        return 0;
    if (DolbyPrintEnabled())
        printf(" Dolby size packet OF:%d RC:%d %d\n", int(cmu.TrimBase() + kCmuTrimBytes), int(size),
               int(size) - int(cmu.TrimBase()));
    // The status is refreshed whether or not printing is on, but a record too short for its fields
    // leaves it as it was.
    DolbyInfo_pq_min = dolby::TruncInt(cmu.Crush() * 4095.0);
    DolbyInfo_pq_max = dolby::TruncInt(cmu.Clip() * 4095.0);
    DolbyInfo_pq_avg = dolby::TruncInt(cmu.Mid() * 4095.0);
    return cmu.TrimCount();
}

void Dolby_PrintInfoCMU(const uint8_t* record, size_t size)
{
    CCmuRecord cmu(record, size);
    if (!cmu.HasFields()) {
        printf("CMU record of %zu bytes: too short\n", size);
        return;
    }
    printf("Magic: 0x%x csum: 0x%x emb.size: %d  packet.size: %d \n", cmu.Magic(), cmu.Checksum(),
           int(cmu.SizeField()), int(size));
    printf("Color Space: %s\n", Choice(cmu.ColorSpace(), kSpaceTexts));
    printf("Encoding of pixel data: %s\n", Choice(cmu.Encoding(), kEncodingTexts));
    printf("Signal range of data: %s\n", Choice(cmu.SignalRange(), kRangeTexts));
    printf("min luma: %1.4f  peak luma:  %1.4f\n", cmu.MinLuminance(), cmu.PeakLuminance());
    static const char* const kPrimaries[4] = {"red    ", "green  ", "blue   ", "white  "};
    // Each colour takes two floats, x then y; white uses indexes 6 and 7, the last before the
    // minimum luminance at 68.
    for (int i = 0; i < 4; ++i)
        printf("%sx: %1.4f  y: %1.4f\n", kPrimaries[i], cmu.Primary(2 * i), cmu.Primary(2 * i + 1));
    printf("Level 0: Source ID: %d\n", cmu.SourceId());
    printf("     Frame: %d\n", int(cmu.FrameNumber()));
    printf("     Letterbox l:%d t:%d r:%d :b%d \n", cmu.Letterbox(0), cmu.Letterbox(1), cmu.Letterbox(2),
           cmu.Letterbox(3));
    printf("Level 1: algo: %d\n", cmu.Level1Algorithm());
    printf("     crush: %1.1f\n", cmu.Crush() * 4095.0);
    printf("     mid  : %1.1f\n", cmu.Mid() * 4095.0);
    printf("     clip : %1.1f\n", cmu.Clip() * 4095.0);
    const int trims = cmu.TrimCount();
    printf("#TRIMS: %d\n", trims);
    for (int i = 0; i < trims; ++i) {
        const CmuTrim t = cmu.Trim(i);
        printf("======== TRIM: %d/%d =======\n", i + 1, trims);
        printf("    Target ID: %i\n", Dolby_TargetID2MaxNits(t.targetId));
        printf("        Level: %d\n", t.level);
        printf("      Version: %d\n", t.version);
        printf("         Lift: %1.1f\n", t.lift);
        printf("         Gain: %1.1f\n", t.gain);
        printf("        Gamma: %1.1f\n", t.gamma);
        printf("  Chroma Wght: %1.1f\n", t.chromaWeight);
        printf("    Sat. Gain: %1.1f\n", t.saturationGain);
        printf("    Td Weight: %1.1f\n", t.toneDetailWeight);
    }
}

int Dolby_TargetID2MaxNits(int id) { return FindTarget(id).nits; }
int Dolby_TargetID2MaxPQ(int id) { return FindTarget(id).pq; }
