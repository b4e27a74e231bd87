#include "Video/Zolt32/MotionData.h"

#include <cstring>

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/Sections.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

const MvInfo kDefaultMotion = {kVectorZero, kVectorZero, kVectorZero, kVectorZero, 0, 0, 0, 0, {}};

namespace {

constexpr int kMotionSections = 5;  // sign, reset, horizontal, vertical, structure
constexpr int kMaxBlocks = kMaxPixels / 64;
constexpr int kCtxMantissa = 512;
constexpr int kFirstUnitContext = 196;
constexpr int kUnitContext = 64;

// One component around its base (the prediction, or zero after a reset).
bool DecodeComponent(uint16_t* out, int base, int k, ArithmRun& D, ArithmRun& S)
{
    if (D.Bit(16 * k)) {
        *out = uint16_t(base);
        return true;
    }
    int m = 0;
    do {
        if (++m > kMaxVectorRun)
            return false;
    } while (!D.Bit(16 * k + m));
    int v = 1 << m;
    for (int j = 0; j < m; ++j)
        if (D.Bit(kCtxMantissa + j))
            v |= 1 << j;
    const int value = base + (S.Bit(k) ? 1 - v : v - 1);
    *out = value < 0 || value > kVectorMax ? kVectorZero : uint16_t(value);
    return true;
}

// Done flags of the 8x8 blocks, one bit each.
class DoneMap {
public:
    explicit DoneMap(int blocks) { std::memset(bits_, 0, size_t(blocks + 63) / 64 * sizeof bits_[0]); }
    bool Test(int i) const { return bits_[i >> 6] >> (i & 63) & 1; }
    void Set(int i) { bits_[i >> 6] |= uint64_t(1) << (i & 63); }

private:
    uint64_t bits_[(kMaxBlocks + 63) / 64];
};

struct Slice {
    MvInfo* records;
    const uint8_t* refreshMap;
    int B, R, Hm;  // blocks per row, block rows, macroblock rows
    DoneMap done;

    uint8_t RefreshOf(int c, int r) const { return refreshMap[(c >> 1) * Hm + (r >> 1)]; }

    // A 16x16 unit at block (c, r), clipped to the slice: a unit that starts in the last block row
    // or column keeps to the blocks inside.
    void Export16(const MvInfo& source, int c, int r, int unitSize)
    {
        MvInfo* t = records + r * B + c;
        const bool right = c + 1 < B, down = r + 1 < R;
        if (right && down) {
            MvExportBlock16(&source, t, B, unitSize);
        } else {
            t[0] = source;
            t[0].unitSize = uint8_t(unitSize);
            if (right)
                t[1] = source, t[1].unitSize = 0;
            if (down)
                t[B] = source, t[B].unitSize = 0;
        }
    }
    // One of the further 16x16 units of a larger unit: the vectors of the first, its own refresh
    // entry. Only units whose first block lies inside.
    void ExportPart(const MvInfo& first, int c, int r)
    {
        if (c >= B || r >= R)
            return;
        MvInfo part = first;
        part.recycleClass = RefreshOf(c, r);
        Export16(part, c, r, 0);
    }
    void MarkDone(int c, int r, int n)
    {
        for (int y = r; y < r + n && y < R; ++y)
            for (int x = c; x < c + n && x < B; ++x)
                done.Set(y * B + x);
    }
};

}  // namespace

uint16_t PredictVector(uint16_t a, uint16_t b)
{
    const int s = int(a) + int(b) - 2 * kVectorZero;
    return uint16_t(s >= 0 ? kVectorZero + (s + 1) / 2 : kVectorZero - (1 - s) / 2);
}

bool AC3_DecodeVector(uint16_t* x, uint16_t* y, uint16_t predX, uint16_t predY, ArithmRun& S, ArithmRun& R,
                      ArithmRun& X, ArithmRun& Y)
{
    const int z = R.Bit(0);
    const int k = z ? 1 : 4 * (predX < kVectorZero) + 2 * (predY < kVectorZero);
    return DecodeComponent(x, z ? kVectorZero : predX, k, X, S) && DecodeComponent(y, z ? kVectorZero : predY, k, Y, S);
}

void C_ExportBlock16(const MvInfo* source, MvInfo* target, int stride, int unitSize)
{
    target[0] = target[1] = target[stride] = target[stride + 1] = *source;
    target[0].unitSize = uint8_t(unitSize);
    target[1].unitSize = target[stride].unitSize = target[stride + 1].unitSize = 0;
}

int MvDataBlockSize(const uint8_t* block, const uint8_t* end)
{
    int total = 0;
    for (int i = 0; i < kMotionSections; ++i) {
        const int n = DS::SectionSize(block + total, end);
        if (!n)
            return 0;
        total += n;
    }
    return total;
}

int MvDataExtract(const uint8_t* block, const uint8_t* end, const uint8_t* refreshMap, MvInfo* records, int width,
                  int height)
{
    ArithmCode decoders[kMotionSections];
    const long room = end - block;
    long pos = 0;
    int lastBytes = 0;
    for (ArithmCode& d : decoders) {
        const int16_t head = room - pos >= kSectionHeadBytes ? DS::SectionHead(block + pos) : 0;
        if (head >= 0)
            return 0;
        lastBytes = DS::SectionBytes(head);
        d.DecodeInit(block + pos + kSectionHeadBytes, lastBytes, 1, end);
        pos += kSectionHeadBytes + lastBytes;
    }
    const int B = width / 8, R = height / 8;
    if (lastBytes == 0) {
        for (int i = 0; i < B * R; ++i)
            records[i] = kDefaultMotion;
        return int(pos);
    }

    ArithmRun S(decoders[0]), Rs(decoders[1]), X(decoders[2]), Y(decoders[3]), T(decoders[4]);
    Slice s{records, refreshMap, B, R, height / 16, DoneMap(B * R)};
    int unitBase = kFirstUnitContext;
    for (int c = 0; c < B; ++c)
        for (int r = 0; r < R; ++r) {
            const int at = r * B + c;
            if (s.done.Test(at))
                continue;
            const MvInfo* above = r > 0 ? &records[at - B] : c > 0 ? &records[at - 1] : &kDefaultMotion;
            const MvInfo* left = c > 0 ? &records[at - 1] : above;
            MvInfo m = kDefaultMotion;
            m.dual = uint8_t(T.Bit(above->dual + left->dual));
            m.useOlder = uint8_t(T.Bit(8 + 4 * (above->useOlder + left->useOlder)));
            m.recycleClass = s.RefreshOf(c, r);
            bool ok = AC3_DecodeVector(&m.vector1X, &m.vector1Y, PredictVector(above->vector1X, left->vector1X),
                                       PredictVector(above->vector1Y, left->vector1Y), S, Rs, X, Y);
            if (!m.dual)
                m.vector2X = m.vector1X, m.vector2Y = m.vector1Y;
            else if (ok)
                ok = AC3_DecodeVector(&m.vector2X, &m.vector2Y, PredictVector(above->vector2X, left->vector2X),
                                      PredictVector(above->vector2Y, left->vector2Y), S, Rs, X, Y);
            if (!ok) {
                ZOLT_LOG_LIMITED(5, "ZOLT", "MV part: residual run beyond %i at block %i,%i", kMaxVectorRun, c, r);
                return 0;
            }

            int unit = 0;  // 8x8, 16x16, 32x32, 64x64
            if (T.Bit(unitBase))
                unit = T.Bit(unitBase + 1) ? 2 + T.Bit(unitBase + 2) : 0;
            else
                unit = 1;
            unitBase = kUnitContext;
            switch (unit) {
            case 0:
                records[at] = m;
                s.done.Set(at);
                break;
            case 1:
                s.Export16(m, c, r, 1);
                s.MarkDone(c, r, 2);
                break;
            default: {
                const int n = unit == 2 ? 4 : 8;
                s.Export16(m, c, r, unit);
                for (int y = 0; y < n; y += 2)
                    for (int x = 0; x < n; x += 2)
                        if (x || y)
                            s.ExportPart(m, c + x, r + y);
                s.MarkDone(c, r, n);
                break;
            }
            }
        }
    return int(pos);
}

}  // namespace zolt3
