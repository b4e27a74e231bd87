/*
 * Serialises the Dolby Vision display-management block: the three public builders push their
 * fields through CBlockOut into the caller's vector, with no tags or padding, so the order of the
 * calls is the format. The part up to and including the extension count takes 71 bytes; a level-1
 * or level-255 block adds 11 and a level-2 block 19. The format and static builders change only
 * the vector, while the dynamic one also writes the DolbyInfo status and the caller's format.
 */
#include "Dolby/DolbyBlock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "Common/BeBytes.h"
#include "Common/ColorCurves.h"
#include "Common/ColorMath.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Dolby/DolbyCmu.h"
#include "Dolby/DolbyInfo.h"
#include "Dolby/DolbyNumbers.h"

namespace {

using dolby::RoundHeld;

// Row by row; YCbCr to RGB (rows R, G, B) and RGB to LMS.
constexpr double kIptPqLmsFull[9] = {1.0, 0.097534, 0.2052, 1.0, -0.113892, 0.133179, 1.0, 0.032593, -0.67688};
constexpr double kYuvR2020Full[9] = {1.0, 0, 1.47496, 1.0, -0.164593, -0.571493, 1.0, 1.88186, 0};
constexpr double kYuvIctFull[9] = {1.0, 0, 1.402342, 1.0, -0.34422, -0.714311, 1.0, 1.772433, 0};
constexpr double kYuvR2020Legal[9] = {1.168823, 0, 1.685181, 1.168823, -0.18811, -0.652954, 1.168823, 2.150024, 0};
constexpr double kLmsR709[9] = {0.31394, 0.639528, 0.046509, 0.155348, 0.757912, 0.086722, 0.01775, 0.109445, 0.872779};
constexpr double kLmsR2020[9] = {0.440797, 0.535359, 0.02382, 0.161981, 0.758627, 0.079374, 0, 0.025776, 0.974196};
constexpr double kLmsR2020Static[9] = {0.440821, 0.535363, 0.023816, 0.161986, 0.758639,
                                       0.079375, 0,        0.025777, 0.974223};
constexpr double kLmsP3D65[9] = {0.356748, 0.592149, 0.051079, 0.156713, 0.748024, 0.095245, 0, 0.041423, 0.95855};
constexpr double kLmsLmsD65[9] = {1.042542,  -0.021301, -0.021301, -0.021301, 1.042542,
                                  -0.021301, -0.021301, -0.021301, 1.042542};

// Fixed-point scales: a signed 16-bit field reaches just under 4 with the first and just under 2
// with the second, so an LMS entry of 2.0 would be cut.
constexpr double kYuvScale = 8192, kLmsScale = 16384;
constexpr int kChromaMid8 = 128;
constexpr int kMaxTrims = 254;  // with the level-1 block the count still fits its byte

// Appends big-endian fields to a block.
class CBlockOut {
public:
    explicit CBlockOut(std::vector<uint8_t>& block) : b_(block) {}

    void U8(unsigned v) { b_.push_back(uint8_t(v)); }
    void U16(unsigned v)
    {
        uint8_t f[2];
        WrBe16(f, uint16_t(v));
        b_.insert(b_.end(), f, f + 2);
    }
    void U32(uint32_t v)
    {
        uint8_t f[4];
        WrBe32(f, v);
        b_.insert(b_.end(), f, f + 4);
    }
    // Masking after the limit to the signed 16-bit range keeps the two's complement of negative
    // coefficients: -0.5 at scale 8192 is -4096 and goes out as 0xF000.
    void Matrix(const double* m, double scale)
    {
        for (int i = 0; i < 9; ++i)
            U16(unsigned(RoundHeld(m[i] * scale, -32768, 32767)) & 0xFFFF);
    }
    // 8-bit luma black and chroma middle, each as value x 2^20; the chroma one twice.
    void Offsets(uint32_t luma8, uint32_t chroma8)
    {
        U32(luma8 << 20);
        U32(chroma8 << 20);
        U32(chroma8 << 20);
    }
    // Marks PQ by 0xFFFF where Gamma writes its exponent; the other fields are zero but still
    // written, since later fields are found by position alone.
    void TransferPQ()
    {
        U16(0xFFFF);
        U16(0);
        U16(0);
        U32(0);
    }
    // Fits light = a * (V + b)^g through both ends: V = 0 gives minimum, V = 1 gives maximum. With
    // a minimum of 0, b is 0 and a equals maximum, so 100 nits are stored as 400.
    void Gamma(double minimum, double maximum, double gamma)
    {
        const double g = std::clamp(gamma, 2.2, 2.8);
        const double w = std::pow(maximum, 1 / g), k = std::pow(minimum, 1 / g);
        const double a = std::pow(w - k, g), b = k / (w - k);
        U16(unsigned(RoundHeld(g * 16384, 0, 65535)));
        U16(unsigned(RoundHeld(a * 4, 0, 65535)));
        U16(unsigned(RoundHeld(b * 65536, 0, 65535)));
        U32(uint32_t(RoundHeld(std::pow(2, g) * 262144, 0, 4294967295LL)));
    }
    // The minimum is held to at most 12, the maximum to at least 2081, the average to at least 819
    // but below the maximum: a maximum of 1000 with an average of 3000 gives 2081 and 2080. The
    // length 6 leaves out the level byte.
    void Level1(double minimum, double maximum, double average)
    {
        const long long lo = std::min(RoundHeld(minimum, 0, 65535), 12LL);
        const long long hi = std::max(RoundHeld(maximum, 0, 65535), 2081LL);
        const long long mid = std::min(std::max(RoundHeld(average, 0, 65535), 819LL), hi - 1);
        U32(6);
        U8(1);
        U16(unsigned(lo));
        U16(unsigned(hi));
        U16(unsigned(mid));
    }
    // Turns lift, gain and gamma into slope, offset and power, each stored as its distance from
    // neutral, with 2048 for none. Gain 0.2 and lift 0.1 give a = 1.1 and b = 0.05: slope 1.045 is
    // written as 2232, offset 0.055 as 2273. The length 14 covers the seven values after the level
    // byte.
    void Level2(int targetPq, const CmuTrim& t)
    {
        const double a = t.gain / 2.0 + 1, b = t.lift / 2.0, c = t.gamma / 2.0;
        auto q = [](double x) {
            // The cap yields the largest code, 4095; it also catches the infinite quotient of a
            // gamma of -2, where c + 1 is 0.
            const double m = std::isnan(x) ? x : std::min(x, 2047.0 / 4096);
            return m <= -0.5 ? 0u : unsigned(RoundHeld((m + 0.5) * 4096, 0, 4095));
        };
        U32(14);
        U8(2);
        U16(unsigned(targetPq));
        U16(q((1 - b) * a - 1));
        U16(q(b * a));
        U16(q(1 / (c + 1) - 1));
        U16(q(t.chromaWeight / 2.0));
        U16(q(t.saturationGain / 2.0));
        U16(unsigned(RoundHeld((t.toneDetailWeight + 1.0) * 0.5 * 4096, -32768, 32767)) & 0xFFFF);
    }
    void Level255(bool absolute)
    {
        U32(6);
        U8(255);
        U8(absolute ? 1 : 0);
        for (int i = 0; i < 5; ++i)
            U8(0);
    }

private:
    std::vector<uint8_t>& b_;
};

// RGB-to-LMS matrix by colour space; Rec.709, Rec.2020 and Native XYZ have their own.
const double* LmsTable(int space)
{
    switch (space) {
    case SPACE_REC709:
        return kLmsR709;
    case SPACE_REC2020:
        return kLmsR2020;
    case SPACE_XYZ:
        return kLmsLmsD65;
    default:
        return kLmsP3D65;
    }
}

// The colour space of a target display, or SPACE_UNKNOWN.
EColorSpace TargetSpace(int id)
{
    // The same ids as in kTargets of DolbyCmu.cpp; one added there without a case here would have
    // a brightness but leave the colour space as it was.
    switch (id) {
    case 1:
        return SPACE_REC709;
    case 27:
    case 37:
    case 48:
        return SPACE_P3D65;
    case 28:
    case 38:
    case 49:
        return SPACE_REC2020;
    default:
        return SPACE_UNKNOWN;
    }
}

bool IsDci(int space) { return space == SPACE_P3D65 || space == SPACE_P3D63; }

void LogScreen(const VideoFmt& format, const VideoHdrMeta& hdr)
{
    int screen = 1;
    if (format.eotf == OTF_PQ) {
        if (format.space == SPACE_REC709) {
            screen = 1;
        } else {
            screen = 48;
            if (format.space != SPACE_REC2020 && !IsDci(format.space))
                LogPrint(5, LogTimer(), "DLBY", "Screen Unprepared ColorSpace %s", TextEColorSpace(format.space));
        }
    }
    LogPrint(3, LogTimer(), "DLBY", "ScrId %i MaxNits %i MinDML %.3f MaxDML %.0f", screen,
             Dolby_TargetID2MaxNits(screen), hdr.masterMin, hdr.masterMax);
}

}  // namespace

void DolbyCreateFormatData(std::vector<uint8_t>& block, const VideoFmt& format, const VideoHdrMeta& hdr,
                           bool absolute, bool log)
{
    if (log)
        LogPrint(3, LogTimer(), "DLBY", "%s", "DolbyCreateFormatData");
    CBlockOut out(block);
    out.U16(0x0001);
    ColorEncodingMatrix yuv;
    if (format.space == SPACE_XYZ) {
        yuv.luma.SetYRGB(format.bits, format.range, format.bits, true);
        yuv.chroma.SetCbCr(format.bits, format.range, format.bits, true);
        out.Matrix(kIptPqLmsFull, kYuvScale);
    } else {
        yuv.MatrixYuvToRgb(format.bits, format.bits, format.range, format.space, format.bits, format.bits, RANGE_FULL,
                           true);
        double m[9];
        std::copy(yuv.m, yuv.m + 9, m);
        out.Matrix(m, kYuvScale);
    }
    // Brings the range limits down to 8 bits, as Offsets expects: with 10-bit limited codes, 64 >>
    // 2 is 16 and (64 + 960) / 2 >> 2 is 128. The max prevents a negative shift.
    const int down = std::max(yuv.luma.bits - 8, 0);
    out.Offsets(uint32_t(yuv.luma.low >> down), uint32_t(((yuv.chroma.low + yuv.chroma.high) / 2) >> down));

    if (hdr.space != SPACE_REC709 && hdr.space != SPACE_REC2020 && hdr.space != SPACE_P3D65 && hdr.space != SPACE_XYZ)
        LOG_LIMITED(5, "DLBY", "Unprepared LMS ColorSpace %s", TextEColorSpace(hdr.space));
    out.Matrix(LmsTable(hdr.space), kLmsScale);

    const char* curve = nullptr;
    switch (format.eotf) {
    case OTF_PQ:
        out.TransferPQ();
        curve = "Gamma PQ";
        break;
    case OTF_CRT:
        out.Gamma(hdr.masterMin, hdr.masterMax, IsDci(hdr.space) ? 2.6 : 2.4);
        curve = IsDci(hdr.space) ? "Gamma 2.6" : "Gamma 2.4";
        break;
    case OTF_SDR:
        out.Gamma(0.005, 100, 2.4);
        curve = "Gamma 2.4 SDR";
        break;
    // PQ stands in so that the block keeps its layout; curve stays null and no curve name is
    // logged.
    default:
        LOG_LIMITED(5, "DLBY", "Unsupported EOTF specified %s", TextEOtf(format.eotf));
        out.TransferPQ();
        break;
    }
    if (log && curve)
        LogPrint(3, LogTimer(), "DLBY", "%s", curve);

    out.U8(12);
    out.U8(0);
    out.U8(1);
    out.U8(1);
    out.U16(unsigned(PQ_LtoV(hdr.masterMin, 4095, 10000)));
    out.U16(unsigned(PQ_LtoV(hdr.masterMax, 4095, 10000)));
    out.U16(42);
    // Must equal the number of extension blocks appended after it, here the single level-255
    // block.
    out.U8(1);
    out.Level255(absolute);
    if (log) {
        LogPrint(6, LogTimer(), "DLBY", "absolute mode is %s !", absolute ? "on" : "off");
        LogScreen(format, hdr);
    }
}

bool DolbyCreateDynamicData(std::vector<uint8_t>& block, const uint8_t* record, size_t size, VideoFmt& format,
                            int encoding, bool ipt)
{
    const CCmuRecord cmu(record, size);
    if (!cmu.HasFields()) {
        LOG_LIMITED(4, "DLBY", "Content-mapping record of %zu bytes ignored: its fields need %zu", size,
                    cmu.TrimBase());
        return false;
    }
    const int trims = cmu.TrimCount();
    if (trims > kMaxTrims) {
        LOG_LIMITED(4, "DLBY", "Content-mapping record with %d trims ignored (at most %d)", trims, kMaxTrims);
        return false;
    }
    // Written only past the last refusal, so a rejected record leaves the status of the one before
    // it.
    DolbyInfo_Present = 2;
    DolbyInfo_size = dolby::SizeInt(size);

    CBlockOut out(block);
    out.U16(0x0001);
    out.Matrix(ipt ? kIptPqLmsFull : encoding == ENCODING_RGB ? kYuvR2020Full : kYuvIctFull, kYuvScale);
    out.Offsets(0, kChromaMid8);
    const EColorSpace target = TargetSpace(cmu.TargetId());
    // Has to precede the LMS matrix, which is chosen by the updated space: target 28 makes it
    // Rec.2020, an unknown target keeps the caller's. With ipt the format changes too, though the
    // LMS table is then fixed.
    if (target != SPACE_UNKNOWN)
        format.space = target;
    out.Matrix(ipt ? kLmsLmsD65 : LmsTable(format.space), kLmsScale);
    out.TransferPQ();
    out.U8(12);
    out.U8(0);
    out.U8(1);
    out.U8(cmu.SignalRange() == 0 ? 1 : 0);
    // The lookup takes whole nits, so a minimum such as 0.005 becomes 0 and yields code 0.
    out.U16(unsigned(Nits2PQ(dolby::TruncInt(cmu.MinLuminance()))));
    out.U16(4095);
    out.U16(42);
    out.U8(unsigned(trims + 1));

    // The status gets the record's own values, the block the limited ones: a crush of 0.01 is
    // 40.95, kept as 40 in the status and written as 12 by Level1.
    const double crush = cmu.Crush() * 4095.0, clip = cmu.Clip() * 4095.0, mid = cmu.Mid() * 4095.0;
    DolbyInfo_pq_min = dolby::TruncInt(crush);
    DolbyInfo_pq_max = dolby::TruncInt(clip);
    DolbyInfo_pq_avg = dolby::TruncInt(mid);
    out.Level1(crush, clip, mid);
    for (int i = 0; i < trims; ++i) {
        const CmuTrim t = cmu.Trim(i);
        out.Level2(Dolby_TargetID2MaxPQ(t.targetId), t);
    }
    DolbyInfo_trims = trims;
    return true;
}

void DolbyCreateStaticData(std::vector<uint8_t>& block)
{
    if (DolbyPrintEnabled())
        printf("DolbyCreateStaticData\nYUV  2020 Legal Range(CMU)\nYCC LIMITED\nLMS BT.2020 matrix\n");
    CBlockOut out(block);
    out.U16(0x0001);
    out.Matrix(kYuvR2020Legal, kYuvScale);
    out.Offsets(0, kChromaMid8);
    out.Matrix(kLmsR2020Static, kLmsScale);
    out.TransferPQ();
    out.U8(12);
    out.U8(0);
    out.U8(1);
    out.U8(1);
    out.U16(62);
    out.U16(3696);
    out.U16(42);
    out.U8(2);
    // Level1 limits the 255 to 12; the other two values pass unchanged.
    out.Level1(255, 3559, 1343);
    CmuTrim neutral{};
    // The zero trims give 2048, the neutral code, in five fields; -0.75 gives 512 in the sixth.
    neutral.toneDetailWeight = -0.75f;
    out.Level2(2081, neutral);
}

int Nits2PQ(int nits)
{
    static const std::array<double, 4096> light = [] {
        std::array<double, 4096> l{};
        for (int i = 0; i < 4096; ++i)
            l[size_t(i)] = PQ_VtoL(i, 4096, 10000);
        return l;
    }();
    const double want = nits;
    // Needs the table in ascending order. The first code not darker than nits is compared with its
    // lower neighbour, which wins a tie; 10000 nits lies beyond the last entry and gives 4095.
    size_t i = size_t(std::lower_bound(light.begin(), light.end(), want) - light.begin());
    if (i == light.size())
        i = light.size() - 1;
    else if (i > 0 && want - light[i - 1] <= light[i] - want)
        --i;
    // The step down can land on the last of several equal entries, so this walks to the first.
    while (i > 0 && light[i - 1] == light[i])
        --i;
    return int(i);
}
