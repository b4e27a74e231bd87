/*
 * Turns a motion block into vector records. The sections are opened back to back, each starting
 * where the one before it ended, and their decoders then feed a region walk shared with zolt3.
 * That walk finds the fields of this codec's record through the member pointers given here and
 * receives the export kernel as a callback.
 */
#include "Video/Zolt51/MotionData.h"

#include "Video/Zolt32/MotionWalk.h"
#include "Video/Zolt32/ZoltLog.h"
#include "Video/Zolt51/ArithmCode.h"
#include "Video/Zolt51/Kernels.h"
#include "Video/Zolt51/Sections.h"

template <>
struct zolt3::MotionFields<zolt5::MvInfo> {
    using M = zolt5::MvInfo;
    static constexpr uint16_t M::*x1 = &M::x1;
    static constexpr uint16_t M::*y1 = &M::y1;
    static constexpr uint16_t M::*x2 = &M::x2;
    static constexpr uint16_t M::*y2 = &M::y2;
    static constexpr uint8_t M::*dual = &M::twoVectors;
    static constexpr uint8_t M::*older = &M::reference;
    static constexpr uint8_t M::*mode = &M::mbMode;
    static constexpr uint8_t M::*level = &M::region;
};

namespace zolt5 {

namespace {
using Coding = zolt3::VectorCoding<kVectorZero, kVectorMax, kMaxVectorRun>;
}

int MvDataExtract(const uint8_t* block, const uint8_t* end, const uint8_t* mbMap, MvInfo* records, int width,
                  int height)
{
    ArithmCode decoders[kMotionSections];
    int pos = 0, last = 0;
    for (ArithmCode& d : decoders) {
        last = DS::PredictSection(block + pos, end, d);
        if (!last)
            return 0;
        pos += last;
    }
    const int B = width / 8, R = height / 8;
    // A last section that is nothing but its head carries no data, so the walk is skipped and the
    // records are filled directly: at 64x48, B is 8 and R is 6, which makes 48 records.
    if (last == kSectionHeadBytes) {
        zolt3::FillStillMotion<Coding>(records, B * R);
        return pos;
    }
    zolt3::WalkFault fault{};
    if (!zolt3::WalkMotionRegions<Coding, true>(decoders, mbMap, records, B, R, MvExportBlock16, &fault)) {
        ZOLT_LOG_LIMITED(5, "ZOLT", "MV part: residual run beyond %i at block %i,%i", kMaxVectorRun, fault.column,
                         fault.row);
        return 0;
    }
    return pos;
}

}  // namespace zolt5
