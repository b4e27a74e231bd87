/*
 * Turns the motion block of a predicted frame into vector records. MvDataExtract steps through the
 * five sections, opens one decoder on each and hands them to WalkMotionRegions together with the
 * MvExportBlock16 kernel. MvDataBlockSize only measures the same sections. Vector prediction and
 * decoding are thin entries to one VectorCoding instance, which the walk uses too.
 */
#include "Video/Zolt32/MotionData.h"

#include "Video/Zolt32/ArithmCode.h"
#include "Video/Zolt32/Kernels.h"
#include "Video/Zolt32/MotionWalk.h"
#include "Video/Zolt32/Sections.h"
#include "Video/Zolt32/ZoltLog.h"

namespace zolt3 {

// Components are biased, so no motion is stored as 4096; a zero-filled record would mean a
// displacement of -4096.
const MvInfo kDefaultMotion = {kVectorZero, kVectorZero, kVectorZero, kVectorZero, 0, 0, 0, 0, {}};

namespace {

constexpr int kMotionSections = 5;  // sign, reset, horizontal, vertical, structure
using Coding = VectorCoding<kVectorZero, kVectorMax, kMaxVectorRun>;

}  // namespace

uint16_t PredictVector(uint16_t a, uint16_t b) { return Coding::Predict(a, b); }

bool AC3_DecodeVector(uint16_t* x, uint16_t* y, uint16_t predX, uint16_t predY, ArithmRun& S, ArithmRun& R,
                      ArithmRun& X, ArithmRun& Y)
{
    return Coding::Vector(x, y, predX, predY, S, R, X, Y);
}

void C_ExportBlock16(const MvInfo* source, MvInfo* target, int stride, int unitSize)
{
    // The copy brings the source's own unitSize along, so the sizes have to be set after it.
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
        // The head is read only if its bytes fit; otherwise it counts as 0 and fails the test
        // below, like a section that is not stored.
        const int16_t head = room - pos >= kSectionHeadBytes ? DS::SectionHead(block + pos) : 0;
        if (head >= 0)
            return 0;
        lastBytes = DS::SectionBytes(head);
        d.DecodeInit(block + pos + kSectionHeadBytes, lastBytes, 1, end);
        pos += kSectionHeadBytes + lastBytes;
    }
    const int B = width / 8, R = height / 8;
    // lastBytes now belongs to the structure section. When that is empty, all B * R records (14400
    // for 1280x720) get still motion, and pos already spans all five sections.
    if (lastBytes == 0) {
        FillStillMotion<Coding>(records, B * R);
        return int(pos);
    }

    // Columns from the left, each top to bottom.
    WalkFault fault{};
    if (!WalkMotionRegions<Coding, false>(decoders, refreshMap, records, B, R, MvExportBlock16, &fault)) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "MV part: residual run beyond %i at block %i,%i", kMaxVectorRun, fault.column,
                         fault.row);
        return 0;
    }
    return int(pos);
}

}  // namespace zolt3
